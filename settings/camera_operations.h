#pragma once
// The camera operations a template load needs, behind a narrow interface so
// the settings do not depend on how the capture graph is built. The plug-in
// hands in the camera frame's implementation; null means no capture device
// can be selected.
//
// Threads: called on the thread that runs the load (the settings dialog's,
// or the drawing thread's in the reapply at OnDXInit).
#include <cstdint>

namespace belumira {

class CameraOperations {
 public:
  // Number of devices in the capture device list.
  virtual std::int32_t DeviceCount() = 0;
  // Rebuilds the camera's capture on the device at index (0 .. count - 1)
  // with the run state of the previous one and the frame's current flips;
  // the frame's DeviceIndex becomes index.
  virtual void SelectDevice(std::int32_t index) = 0;
  // The camera has a capture object (a device was selected and built).
  virtual bool HasCapture() = 0;
  // The frame's FlipX (FlipY) takes the other value and the capture's
  // horizontal (vertical) mirroring changes with it.
  virtual void ToggleFlipX() = 0;
  virtual void ToggleFlipY() = 0;

 protected:
  ~CameraOperations() = default;
};

}  // namespace belumira
