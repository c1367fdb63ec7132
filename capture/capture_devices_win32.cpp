#include "capture/capture_devices_win32.h"

namespace belumira {

std::shared_ptr<CaptureDeviceSet> AcquireWin32CaptureDevices() {
  return AcquireCaptureDevices(&MakeWin32CaptureEnumeration, &MakeDirectShowGraph);
}

}  // namespace belumira
