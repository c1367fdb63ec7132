#pragma once
#include <cstdint>

#include "layers/frame.h"

// The camera layer. The capture graph that feeds it comes later; what the
// plug-in's start and stop rely on is already here.
class CaptureFrame : public Frame {
 public:
  std::int32_t FlipX = 0;
  std::int32_t FlipY = 0;
  // Position of the selected device in the device list; -1 = none.
  std::int32_t DeviceIndex = -1;
  // Capture state remembered while the host has stopped the effect (3 = closed).
  std::int32_t m_savedState = 3;
};
