#pragma once
// One message on screen or kept for looping.
#include <cstdint>

#include "graphics/graphics_device.h"

namespace belumira {

struct TickerItem {
  // Longest text kept, in UTF-16 code units (plus the terminator).
  static constexpr int kMaxText = 160;

  std::int32_t width = 0;   // measured, pixels
  std::int32_t height = 0;  // measured, pixels, never negative
  // Identity but for the translation: m[3][0] (_41) is x, m[3][1] (_42) is y
  // of the top-left corner in the box texture. Also the sprite transform.
  gfx::Matrix4 transform = gfx::Matrix4::Identity();
  char16_t text[kMaxText + 1] = {};

  float X() const { return transform.m[3][0]; }
  float Y() const { return transform.m[3][1]; }
};

}  // namespace belumira
