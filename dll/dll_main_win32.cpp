// The library's entry points: the loader notifications and the one export
// the host asks for its plug-in object.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "base/log.h"
#include "base/tick_source_win32.h"
#include "capture/capture_devices_win32.h"
#include "channel/global_memory.h"
#include "channel/pipe_server.h"
#include "dialog/properties_dialog_win32.h"
#include "graphics/graphics_device_d3d9.h"
#include "graphics/screen.h"
#include "layers/layer_platform_win32.h"
#include "plugin/sms_ticker.h"
#include "settings/msxml_document_win32.h"
#include "settings/template_files.h"

namespace belumira {
namespace {
HINSTANCE g_module = nullptr;
// Set at the process attach, whose line waits for the log: opening it asks
// the shell for the documents folder, which must not run under the loader
// lock. The first class-object request opens it and writes the line first.
std::atomic<bool> g_attachToLog{false};

void OpenLogForPluginObject() {
  LogOpen();
  if (g_attachToLog.exchange(false)) LOG_LINE("Belumira plugin process attached");
}

// Bitmap resource 103, from the module handle the loader gave us (the host's
// instance field holds the same value, but only once the host has filled it).
// Loaded once per process and kept: the host may hold the handle for as long
// as the library is loaded.
HostBitmap LoadPluginBitmap() {
  static HBITMAP bitmap = nullptr;
  if (bitmap == nullptr) bitmap = LoadBitmapW(g_module, MAKEINTRESOURCEW(103));
  return bitmap;
}

PluginPlatform Win32Platform() {
  PluginPlatform platform;
  platform.wrapDevice = [](HostDevice* device) { return gfx::WrapHostDevice(device); };
  platform.makeTickSource = [] { return MakeWin32TickSource(); };
  platform.loadPluginBitmap = [] { return LoadPluginBitmap(); };
  platform.screenPixelsPerInchY = [] { return QueryScreenPixelsPerInchY(); };
  // message channel
  platform.makePipeServer = [] { return MakeWin32PipeServer(); };
  platform.pictureMemory = &Win32GlobalMemory();
  platform.layers = MakeWin32LayerPlatform();
  // camera and window frames
  platform.makeWindowCopy = [] { return MakeWin32WindowCopy(); };
  // The device list is made at the camera's first need on a host thread,
  // never in DllMain (loader lock; COM perhaps not initialised there).
  platform.captureDevices = [] { return std::shared_ptr<CaptureDevices>(AcquireWin32CaptureDevices()); };
  // settings and templates
  platform.makeDomDocument = [] { return belumira::MakeMsxmlDocument(); };
  platform.templateFiles = belumira::MakeTemplateFilesWin32();
  // settings dialog: its templates are this library's resources
  platform.makeSettingsDialog = [](const belumira::DialogObjects& objects) {
    return belumira::MakeWin32SettingsDialog(g_module, objects);
  };
  return platform;
}
}  // namespace
}  // namespace belumira

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      belumira::g_module = instance;
      belumira::g_attachToLog = true;
      break;
    // The lines below reach the log only while a plug-in object keeps it
    // open: a thread after "Plugin closed" reopens nothing.
    case DLL_THREAD_ATTACH:
      LOG_LINE("Belumira plugin thread attached");
      break;
    case DLL_THREAD_DETACH:
      LOG_LINE("Belumira plugin thread detached");
      break;
    case DLL_PROCESS_DETACH:
      LOG_LINE("Belumira plugin process detached");
      break;
    default:
      break;
  }
  return TRUE;
}

extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID classId, REFIID interfaceId, LPVOID* object) {
  belumira::OpenLogForPluginObject();
  LOG_LINE("Starting class object");
  if (std::memcmp(&classId, &kPluginClassId, sizeof(HostGuid)) != 0) return CLASS_E_CLASSNOTAVAILABLE;
  LOG_LINE("Starting plugin video fx");
  if (std::memcmp(&interfaceId, &kVideoFxInterfaceId, sizeof(HostGuid)) != 0) return CLASS_E_CLASSNOTAVAILABLE;
  if (object == nullptr) return E_POINTER;
  LOG_LINE("Creating plugin object");
  try {
    IVdjPluginVideoFx* plugin = new belumira::SMSTicker(belumira::Win32Platform());
    *object = plugin;
    LOG_LINE_HEX("Plugin object address is", reinterpret_cast<std::uintptr_t>(plugin));
    return S_OK;
  } catch (const std::exception& error) {
    belumira::LogLine(__LINE__, error.what());
    return E_OUTOFMEMORY;
  }
}
