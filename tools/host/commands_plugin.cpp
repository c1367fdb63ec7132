// The host's calls into the plug-in: loading, description, settings window,
// device set-up and release, effect start and stop, release.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {

std::string Hex32(unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", v);
  return buf;
}

void ExpectOk(const char* slot, HRESULT hr) {
  Say("  %s -> %s\n", slot, Hex32(static_cast<unsigned long>(hr)).c_str());
  if (hr != S_OK)
    throw HostError(std::string(slot) + " returned " + Hex32(static_cast<unsigned long>(hr)) + ", expected 0");
}

std::uint32_t Bits(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

void Load(Session& s, const CommandArgs& args) {
  PluginHost& plugin = s.Plugin();
  plugin.LoadModule(s.Options().dllPath);
  if (args.Count() == 0) {
    if (plugin.Object() != nullptr) throw HostError("a plug-in object exists already");
    void* object = nullptr;
    const HRESULT hr = plugin.GetClassObject(kPluginClassId, kVideoFxInterfaceId, &object);
    ExpectOk("DllGetClassObject", hr);
    if (object == nullptr) throw HostError("DllGetClassObject returned 0 but no object");
    plugin.SetObject(object);
    // What the host fills in before it calls anything else.
    plugin.WriteField(PluginHost::kFieldInstance, Bits(plugin.Module()));
    plugin.WriteField(PluginHost::kFieldOutputWidth, static_cast<std::uint32_t>(s.Options().width));
    plugin.WriteField(PluginHost::kFieldOutputHeight, static_cast<std::uint32_t>(s.Options().height));
    plugin.WriteField(PluginHost::kFieldImageWidth, static_cast<std::uint32_t>(s.Options().videoWidth));
    plugin.WriteField(PluginHost::kFieldImageHeight, static_cast<std::uint32_t>(s.Options().videoHeight));
    Say("  plug-in object at %s\n", Hex32(Bits(object)).c_str());
    return;
  }
  // load wrong-class|wrong-interface [BYTE]: one byte of that identifier
  // changed; the factory must refuse and leave the out pointer alone.
  const std::string& which = args.Str(0);
  if (which != "wrong-class" && which != "wrong-interface") throw HostError("expected wrong-class or wrong-interface");
  const long index = args.Count() > 1 ? args.Int(1) : 15;
  if (index < 0 || index > 15) throw HostError("byte index must be 0..15");
  HostGuid classId = kPluginClassId;
  HostGuid interfaceId = kVideoFxInterfaceId;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(which == "wrong-class" ? &classId : &interfaceId);
  bytes[index] ^= 0x01;
  void* const sentinel = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5EED5EEDu));
  void* object = sentinel;
  const HRESULT hr = plugin.GetClassObject(classId, interfaceId, &object);
  Say("  DllGetClassObject(%s, byte %ld) -> %s\n", which.c_str(), index, Hex32(static_cast<unsigned long>(hr)).c_str());
  if (static_cast<unsigned long>(hr) != 0x80040111ul)
    throw HostError("expected 0x80040111 (CLASS_E_CLASSNOTAVAILABLE)");
  if (object != sentinel) throw HostError("the out pointer was changed to " + Hex32(Bits(object)));
}

void ExpectText(const char* field, const char* actual, const std::string& expected) {
  if (actual == nullptr) throw HostError(std::string(field) + " is null");
  if (expected != actual) throw HostError(std::string(field) + " is \"" + actual + "\", expected \"" + expected + "\"");
}

void Describe(Session& s, const CommandArgs& args) {
  PluginInfo info{};
  ExpectOk("DescribePlugin", s.Plugin().DescribePlugin(&info));
  Say("  name \"%s\", author \"%s\", description \"%s\", bitmap %s, flags %u\n",
      info.PluginName ? info.PluginName : "(null)", info.Author ? info.Author : "(null)",
      info.Description ? info.Description : "(null)", Hex32(Bits(info.Bitmap)).c_str(),
      static_cast<unsigned>(info.Flags));
  ExpectText("name", info.PluginName, args.Count() > 0 ? args.Str(0) : "Belumira VDJPlugin v2.44");
  ExpectText("author", info.Author, args.Count() > 1 ? args.Str(1) : "Belumira International");
  ExpectText("description", info.Description, args.Count() > 2 ? args.Str(2) : "Belumira Message To Screen");
  if (info.Flags != 0) throw HostError("flags are " + std::to_string(info.Flags) + ", expected 0");
  HBITMAP bitmap = static_cast<HBITMAP>(info.Bitmap);
  if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP)
    throw HostError("the bitmap handle is not a GDI bitmap");
  BITMAP bm{};
  if (GetObjectW(bitmap, sizeof bm, &bm) != sizeof bm) throw HostError("GetObject on the bitmap failed");
  Say("  bitmap %ldx%ld, %u bits per pixel\n", bm.bmWidth, bm.bmHeight, static_cast<unsigned>(bm.bmBitsPixel));
  if (bm.bmWidth != 64 || bm.bmHeight != 64) throw HostError("the bitmap is not 64x64");
}

// As the host does: on its UI thread, which then owns the window.
void SettingsWindow(Session& s, const CommandArgs&) {
  PluginHost& plugin = s.Plugin();
  plugin.RequireObject();
  HWND window = nullptr;
  HRESULT hr = E_FAIL;
  bool visible = false;
  s.Ui().Run([&] {
    hr = plugin.ProvideSettingsWindow(&window);
    visible = window != nullptr && IsWindow(window) && IsWindowVisible(window);
  });
  Say("  ProvideSettingsWindow on the UI thread -> %s, window %s\n", Hex32(static_cast<unsigned long>(hr)).c_str(),
      Hex32(Bits(window)).c_str());
  if (hr != S_OK) throw HostError("expected 0");
  if (window == nullptr || !IsWindow(window)) throw HostError("the handle returned is not a window");
  if (GetWindowThreadProcessId(window, nullptr) != s.Ui().Id())
    throw HostError("the window does not belong to the UI thread");
  if (visible) throw HostError("the settings window is visible at creation");
  HWND previous = s.m_sheet;
  if (previous != nullptr) {
    if (previous == window) throw HostError("the same window came back for a new request");
    // Asked for inside a chooser the previous window's page has open on the
    // UI thread, that window goes once the chooser has closed and the page's
    // handler has returned.
    for (int waited = 0; IsWindow(previous) && waited < 5000; waited += 10) Sleep(10);
    if (IsWindow(previous)) throw HostError("the previous settings window still exists");
    Say("  the previous window %s is gone\n", Hex32(Bits(previous)).c_str());
  }
  s.m_sheet = window;
  s.Ui().SetSheet(window);
}

void DxInit(Session& s, const CommandArgs&) {
  PluginHost& plugin = s.Plugin();
  plugin.WriteField(PluginHost::kFieldDevice, Bits(s.Device().Device()));
  ExpectOk("OnDXInit", plugin.Call(PluginHost::kOnDXInit));
  plugin.m_dxInitialised = true;
}

void DxClose(Session& s, const CommandArgs&) {
  ExpectOk("OnDXClose", s.Plugin().Call(PluginHost::kOnDXClose));
  s.Plugin().m_dxInitialised = false;
}

void RecreateDevice(Session& s, const CommandArgs& args) {
  if (args.Count() == 1) {
    // The harness's device alone, for what Wine's Direct3D keeps by itself.
    if (args.Str(0) != "alone") throw HostError("expected: recreate-device [alone]");
    if (s.Plugin().Object() != nullptr && s.Plugin().m_dxInitialised)
      throw HostError("recreate-device alone: the plug-in holds the device (dxclose first)");
    s.RecreateDevice();
    Say("  new device at %s (no plug-in)\n", Hex32(Bits(s.Device().Device())).c_str());
    return;
  }
  PluginHost& plugin = s.Plugin();
  plugin.RequireObject();
  if (plugin.m_dxInitialised) DxClose(s, args);
  plugin.WriteField(PluginHost::kFieldDevice, 0);
  // Whatever still holds the device now is the plug-in's leak: our video
  // texture is the only other owner.
  s.Device().ReleaseVideo();
  const unsigned long others = s.Device().OtherReferences();
  Say("  device references besides the host's after OnDXClose: %lu\n", others);
  if (others != 0)
    throw HostError("the plug-in still holds " + std::to_string(others) + " device references after OnDXClose");
  s.RecreateDevice();
  Say("  new device at %s\n", Hex32(Bits(s.Device().Device())).c_str());
  DxInit(s, args);
}

void Start(Session& s, const CommandArgs&) {
  ExpectOk("OnStartEffect", s.Plugin().Call(PluginHost::kOnStartEffect));
  s.Plugin().m_started = true;
}

void Stop(Session& s, const CommandArgs&) {
  ExpectOk("OnStopEffect", s.Plugin().Call(PluginHost::kOnStopEffect));
  s.Plugin().m_started = false;
}

// With WITHIN, the release must return within that many seconds of real
// time (the bound the README gives for what it waits for).
void Release(Session& s, const CommandArgs& args) {
  const double within = args.Count() == 1 ? args.Number(0) : 0.0;
  if (args.Count() == 1 && (within <= 0 || within > 600)) throw HostError("WITHIN must be in (0, 600]");
  if (within > 0) s.AllowSeconds(within + 10.0);
  const DWORD start = GetTickCount();
  ExpectOk("ReleasePlugin", s.Plugin().Call(PluginHost::kReleasePlugin));
  const double took = static_cast<double>(GetTickCount() - start) / 1000.0;
  s.Plugin().SetObject(nullptr);
  s.Plugin().m_started = false;
  s.Plugin().m_dxInitialised = false;
  Say("  ReleasePlugin returned after %.2f s\n", took);
  if (within > 0 && took > within)
    throw HostError("ReleasePlugin took " + std::to_string(took) + " s, more than " + args.Str(0) + " s");
}

// Keeps the host's UI thread busy for SECONDS from now, as a host busy with
// something of its own; the script goes on at once. What the plug-in hands
// to that thread waits until then.
void BlockUi(Session& s, const CommandArgs& args) {
  const double seconds = args.Number(0);
  if (seconds <= 0 || seconds > 120) throw HostError("SECONDS must be in (0, 120]");
  const DWORD ms = static_cast<DWORD>(seconds * 1000.0);
  HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (entered == nullptr) throw HostError("CreateEventW failed");
  s.Ui().Post([entered, ms] {
    SetEvent(entered);
    Sleep(ms);
  });
  // Busy from here on, whatever was queued before.
  const DWORD waited = WaitForSingleObject(entered, 30000);
  CloseHandle(entered);
  if (waited != WAIT_OBJECT_0) throw HostError("the UI thread did not take the task within 30 s");
  Say("  the UI thread is busy for %.1f s\n", seconds);
}

DWORD WINAPI EndAtOnce(LPVOID) { return 0; }

// A thread of the host's process that starts and ends, as the host's own
// come and go: the library sees its attach and detach.
void Thread(Session&, const CommandArgs&) {
  HANDLE thread = CreateThread(nullptr, 0, &EndAtOnce, nullptr, 0, nullptr);
  if (thread == nullptr) throw HostError("CreateThread failed");
  const DWORD waited = WaitForSingleObject(thread, 30000);
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) throw HostError("the thread did not end within 30 s");
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"load", "load [wrong-class|wrong-interface [BYTE]]", 0, 2, Load}),
    CommandRegistration({"describe", "describe [NAME [AUTHOR [DESCRIPTION]]]", 0, 3, Describe}),
    CommandRegistration({"settings-window", "settings-window", 0, 0, SettingsWindow}),
    CommandRegistration({"dxinit", "dxinit", 0, 0, DxInit}),
    CommandRegistration({"dxclose", "dxclose", 0, 0, DxClose}),
    CommandRegistration({"recreate-device", "recreate-device [alone]", 0, 1, RecreateDevice}),
    CommandRegistration({"start", "start", 0, 0, Start}),
    CommandRegistration({"stop", "stop", 0, 0, Stop}),
    CommandRegistration({"release", "release [WITHIN]", 0, 1, Release}),
    CommandRegistration({"block-ui", "block-ui SECONDS", 1, 1, BlockUi}),
    CommandRegistration({"thread", "thread", 0, 0, Thread}),
};

}  // namespace

}  // namespace belumira
