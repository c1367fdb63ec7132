#pragma once
// One entry of the capture device list as the portable code sees it: the
// platform's device (a CaptureFilter around the device's DirectShow filter
// on Windows) with its in-use mark.
//
// Threads: the entries are made when the list is built and destroyed with
// it; in between only `inUse` changes, written by the capture operations
// (which one lock in the camera layer serialises).
#include <atomic>
#include <cstdint>
#include <string>

namespace belumira {

class CaptureDevice {
 public:
  CaptureDevice() = default;
  CaptureDevice(const CaptureDevice&) = delete;
  CaptureDevice& operator=(const CaptureDevice&) = delete;
  virtual ~CaptureDevice() = default;

  // True while a capture graph built on this device exists.
  std::atomic<bool> inUse{false};
};

// A device's name record: its friendly name (at most 256 characters; a
// longer one is cut) and its own position in the list.
struct CaptureDeviceName {
  static constexpr std::size_t kMaxName = 256;
  std::u16string name;
  std::int32_t index = 0;
};

}  // namespace belumira
