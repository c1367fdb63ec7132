/*
 * Loads the plug-in library and drives one object from it through raw vtable slots and byte
 * offsets. LoadModule comes first, since GetClassObject needs the factory it finds. GetClassObject
 * does not store what it returns; SetObject must do that before the slot calls and WriteField,
 * which throw without an object.
 */
#include "tools/host/plugin_host.h"

#include <cstring>

#include "tools/host/host_error.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {
// The host's view of a slot: __stdcall with the object as first argument.
using SlotNoArgs = HRESULT(__stdcall*)(void* self);
using SlotPointer = HRESULT(__stdcall*)(void* self, void* arg);
using SlotDraw = HRESULT(__stdcall*)(void* self, void* texture, void* vertices);

template <typename Fn>
Fn SlotOf(void* object, int index) {
  // The first pointer-sized value in the object is the address of its vtable. Fn must match the
  // slot's real signature, as the cast checks nothing.
  void** vtable = *static_cast<void***>(object);
  return reinterpret_cast<Fn>(vtable[index]);
}
}  // namespace

PluginHost::~PluginHost() {
  // Unmapping takes the object's code and vtable with it, so the object must no longer be used by
  // then. It is not released here.
  if (m_module != nullptr) FreeLibrary(m_module);
}

void PluginHost::LoadModule(const std::wstring& path) {
  if (m_module != nullptr) return;
  m_module = LoadLibraryW(path.c_str());
  if (m_module == nullptr)
    throw HostError("LoadLibraryW(" + Narrow(path) + ") failed: " + Win32ErrorText(GetLastError()));
  m_factory =
      reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
  if (m_factory == nullptr) throw HostError("the library has no export DllGetClassObject");
}

HRESULT PluginHost::GetClassObject(const HostGuid& classId, const HostGuid& interfaceId, void** object) const {
  if (m_factory == nullptr) throw HostError("the library is not loaded");
  return m_factory(classId, interfaceId, object);
}

void* PluginHost::RequireObject() const {
  if (m_object == nullptr) throw HostError("no plug-in object (run load first)");
  return m_object;
}

void PluginHost::WriteField(Field field, std::uint32_t value) {
  // The offset counts bytes, hence the cast, and exactly 4 bytes are written.
  std::memcpy(static_cast<unsigned char*>(RequireObject()) + field, &value, sizeof value);
}

HRESULT PluginHost::Call(Slot slot) {
  void* o = RequireObject();
  return SlotOf<SlotNoArgs>(o, slot)(o);
}

HRESULT PluginHost::DescribePlugin(PluginInfo* info) {
  void* o = RequireObject();
  return SlotOf<SlotPointer>(o, kDescribePlugin)(o, info);
}

HRESULT PluginHost::ProvideSettingsWindow(HWND* window) {
  void* o = RequireObject();
  return SlotOf<SlotPointer>(o, kProvideSettingsWindow)(o, window);
}

HRESULT PluginHost::DrawFrame(IDirect3DTexture9* texture, HostVertex* vertices) {
  void* o = RequireObject();
  return SlotOf<SlotDraw>(o, kDrawFrame)(o, texture, vertices);
}

}  // namespace belumira
