#include "capture/capture_devices_win32.h"

#include <windows.h>
#include <objbase.h>

namespace belumira {

ThreadScope MultithreadedComScope() {
  // DirectShow's graph manager and the device enumerator are free-threaded;
  // a thread of ours joins the process's multithreaded apartment.
  return [](const std::function<void()>& body) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    body();
    if (SUCCEEDED(com)) CoUninitialize();
  };
}

void PinPluginCode() {
  // The module that holds this code (the DLL) stays loaded until the process
  // ends, whatever FreeLibrary the host calls.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&PinPluginCode), &self);
}

std::shared_ptr<CaptureDeviceSet> AcquireWin32CaptureDevices() {
  return AcquireCaptureDevices(&MakeWin32CaptureEnumeration, &MakeDirectShowGraph);
}

}  // namespace belumira
