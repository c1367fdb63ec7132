#pragma once
// What the "Camera" page does with its controls and the camera layer: the
// device, play, pause and stop, mirroring, the drawing order against the
// image layer, size, position, opacity and aspect.
//
// Threads: the settings window's thread only. The capture operations take
// the camera frame's operations lock; the drawing order is the one atomic
// flag the drawing thread reads once per frame.
#include <atomic>
#include <cstdint>

#include "dialog/page_controls.h"
#include "dialog/placement_sliders.h"
#include "layers/capture_frame.h"

namespace belumira {

class CameraLogic {
 public:
  // The device box's list part, in pixels of its client area.
  static constexpr int kDropDownHeight = 500;

  CameraLogic(CaptureFrame& frame, std::atomic<std::int32_t>& invZOrder);

  void Refresh(PageControls& controls);
  void OnTrackbar(PageControls& controls, int id);
  void OnClick(PageControls& controls, int id);
  void OnDeviceChanged(PageControls& controls);
  // Stop, play and pause: each its own name and tooltip, the one of the
  // capture's state drawn pressed in (none without a capture).
  void ShowState(PageControls& controls);

 private:
  CaptureFrame& m_frame;
  std::atomic<std::int32_t>& m_invZOrder;
  const PlacementSliders m_placement;
};

}  // namespace belumira
