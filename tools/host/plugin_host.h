#pragma once
// The plug-in as the host sees it: a loaded library, its factory and one
// object driven through its vtable slots by index, with the host's fields
// written at their byte offsets. Deliberately not through the C++ class
// declared in plugin/vdj_plugin_interface.h, so a layout mistake there shows
// up here instead of being repeated.
#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <string>

#include "base/vdj_plugin_interface.h"
#include "tools/host/host_layout.h"

namespace belumira {

class PluginHost {
 public:
  using Slot = hostlayout::Slot;
  using Field = hostlayout::Field;
  using enum hostlayout::Slot;
  using enum hostlayout::Field;

  PluginHost() = default;
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // LoadLibraryW and GetProcAddress("DllGetClassObject"), once.
  void LoadModule(const std::wstring& path);
  HMODULE Module() const { return m_module; }
  HRESULT GetClassObject(const HostGuid& classId, const HostGuid& interfaceId, void** object) const;

  void* Object() const { return m_object; }
  void SetObject(void* object) { m_object = object; }
  // The object is required from here on; throws HostError when there is none.
  void* RequireObject() const;

  void WriteField(Field field, std::uint32_t value);
  HRESULT Call(Slot slot);
  HRESULT DescribePlugin(PluginInfo* info);
  HRESULT ProvideSettingsWindow(HWND* window);
  HRESULT DrawFrame(IDirect3DTexture9* texture, HostVertex* vertices);

  // What the host has done so far, for the harness's own teardown.
  bool m_dxInitialised = false;
  bool m_started = false;

 private:
  HMODULE m_module = nullptr;
  DllGetClassObjectFn m_factory = nullptr;
  void* m_object = nullptr;
};

}  // namespace belumira
