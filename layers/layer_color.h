#pragma once
// A layer's colour: four floats in 0..1. Packed 0xAABBGGRR outside the
// objects (templates, pages), 0xAARRGGBB (D3DCOLOR) for drawing and keying.
#include <cstdint>

struct LayerColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

  // 0xAABBGGRR: red in the low byte; each byte / 255.
  static LayerColor FromPacked(std::uint32_t packed) {
    return LayerColor{static_cast<float>(packed & 0xFF) / 255.0f, static_cast<float>((packed >> 8) & 0xFF) / 255.0f,
                      static_cast<float>((packed >> 16) & 0xFF) / 255.0f, static_cast<float>((packed >> 24) & 0xFF) / 255.0f};
  }

  // One channel for drawing: clamped to 0..1, times 255, plus 0.5, truncated.
  static std::uint32_t Channel(float c) {
    if (!(c > 0.0f)) return 0;  // also NaN
    if (c >= 1.0f) return 255;
    return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
  }

  // D3DCOLOR: alpha in the top byte, then red, green, blue.
  std::uint32_t ToArgb() const { return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b); }
};
