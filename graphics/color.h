#pragma once
// The one colour type: four floats in 0..1. Outside the objects (templates,
// pages, the pipe's settings) a colour is packed 0xAABBGGRR, red in the low
// byte; for drawing and keying it is D3DCOLOR, 0xAARRGGBB.
#include <cstdint>

namespace belumira {

struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

  // 0xAABBGGRR: each byte / 255.
  static Color FromPacked(std::uint32_t packed);
  // 0xAABBGGRR again: each channel clamped to 0..1, times 255, truncated
  // towards zero, so FromPacked(p).ToPacked() == p for every p.
  std::uint32_t ToPacked() const;
  // D3DCOLOR: each channel clamped to 0..1, times 255, plus 0.5, truncated.
  std::uint32_t ToArgb() const;

  // One channel as ToArgb makes it.
  static std::uint8_t ArgbChannel(float c);
  // One channel as ToPacked makes it.
  static std::uint8_t PackedChannel(float c);

  bool operator==(const Color&) const = default;
};

}  // namespace belumira
