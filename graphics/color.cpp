/*
 * Converts float colours to and from packed integers, clamping each channel on the way out. The
 * two outgoing forms differ in byte order and in rounding, so they are not interchangeable.
 */
#include "graphics/color.h"

namespace belumira {

namespace {
// 0..1; NaN counts as 0.
float Clamp01(float c) {
  // Written as a negated test because NaN fails every comparison; it must not reach the integer
  // casts.
  if (!(c > 0.0f)) return 0.0f;
  return c >= 1.0f ? 1.0f : c;
}
}  // namespace

Color Color::FromPacked(std::uint32_t packed) {
  return Color{static_cast<float>(packed & 0xFF) / 255.0f, static_cast<float>((packed >> 8) & 0xFF) / 255.0f,
               static_cast<float>((packed >> 16) & 0xFF) / 255.0f, static_cast<float>((packed >> 24) & 0xFF) / 255.0f};
}

std::uint8_t Color::PackedChannel(float c) { return static_cast<std::uint8_t>(Clamp01(c) * 255.0f); }

// Rounds to nearest: 0.5 gives 128 here but 127 in PackedChannel.
std::uint8_t Color::ArgbChannel(float c) { return static_cast<std::uint8_t>(Clamp01(c) * 255.0f + 0.5f); }

std::uint32_t Color::ToPacked() const {
  return std::uint32_t{PackedChannel(a)} << 24 | std::uint32_t{PackedChannel(b)} << 16 |
         std::uint32_t{PackedChannel(g)} << 8 | std::uint32_t{PackedChannel(r)};
}

std::uint32_t Color::ToArgb() const {
  return std::uint32_t{ArgbChannel(a)} << 24 | std::uint32_t{ArgbChannel(r)} << 16 |
         std::uint32_t{ArgbChannel(g)} << 8 | std::uint32_t{ArgbChannel(b)};
}

}  // namespace belumira
