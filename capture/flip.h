#pragma once
// The camera's mirroring as a GDI+ rotate-flip value: 0 none, 4 left-right
// (RotateNoneFlipX), 6 top-bottom (RotateNoneFlipY), 2 both
// (Rotate180FlipNone). Each mirror toggles by XOR, so the order in which
// they are switched does not matter.
#include <cstdint>

namespace belumira {

constexpr std::int32_t kFlipNone = 0;
constexpr std::int32_t kFlipLeftRight = 4;
constexpr std::int32_t kFlipTopBottom = 6;
constexpr std::int32_t kFlipBoth = 2;

constexpr std::int32_t ToggleLeftRight(std::int32_t flip) { return flip ^ kFlipLeftRight; }
constexpr std::int32_t ToggleTopBottom(std::int32_t flip) { return flip ^ kFlipTopBottom; }
// The flip of a new capture from the layer's two flags.
constexpr std::int32_t FlipFromFlags(bool flipX, bool flipY) {
  return (flipX ? kFlipLeftRight : kFlipNone) ^ (flipY ? kFlipTopBottom : kFlipNone);
}
constexpr bool MirrorsLeftRight(std::int32_t flip) { return flip == kFlipLeftRight || flip == kFlipBoth; }
constexpr bool MirrorsTopBottom(std::int32_t flip) { return flip == kFlipTopBottom || flip == kFlipBoth; }

}  // namespace belumira
