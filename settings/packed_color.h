#pragma once
// Colours outside the objects (templates, colour choosers, swatches) travel
// packed as 0xAABBGGRR: red in the low byte, then green, blue, alpha.
// Unpacking divides each byte by 255; packing multiplies by 255 and cuts
// towards zero, after clamping to 0..1 (a float outside that range, or NaN,
// has no byte). The two are exact inverses over every byte value.
#include <cstdint>

namespace belumira {

struct UnpackedColor {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

std::uint32_t PackChannel(float c);
float UnpackChannel(std::uint32_t byte);

std::uint32_t PackColor(float r, float g, float b, float a);
// Red, green and blue only, alpha byte 0: the text colour's form.
std::uint32_t PackRgb(float r, float g, float b);
UnpackedColor UnpackColor(std::uint32_t packed);

}  // namespace belumira
