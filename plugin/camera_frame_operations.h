#pragma once
// The camera frame's capture operations as a template load calls them: the
// settings see only their narrow interface, the frame keeps its own lock.
#include <cstdint>

#include "layers/capture_frame.h"
#include "settings/camera_operations.h"

namespace belumira {

class CameraFrameOperations final : public CameraOperations {
 public:
  explicit CameraFrameOperations(CaptureFrame& frame) : m_frame(frame) {}
  std::int32_t DeviceCount() override { return m_frame.DeviceCount(); }
  void SelectDevice(std::int32_t index) override { m_frame.SelectDevice(index); }
  bool HasCapture() override { return m_frame.HasCapture(); }
  void ToggleFlipX() override { m_frame.ToggleFlipX(); }
  void ToggleFlipY() override { m_frame.ToggleFlipY(); }

 private:
  CaptureFrame& m_frame;
};

}  // namespace belumira
