#include "settings/packed_color.h"

#include <cmath>

namespace belumira {

float UnpackChannel(std::uint32_t byte) { return static_cast<float>(byte & 0xFFu) / 255.0f; }

std::uint32_t PackChannel(float c) {
  if (!(c > 0.0f)) return 0;  // also NaN
  if (c >= 1.0f) return 255;
  auto byte = static_cast<std::uint32_t>(static_cast<double>(c) * 255.0);
  // byte / 255 rounded to a float can land a hair below the true quotient,
  // so c * 255 cut towards zero would give byte - 1: the float that unpacks
  // from the next byte is that byte.
  if (byte < 255 && UnpackChannel(byte + 1) <= c) ++byte;
  return byte;
}

std::uint32_t PackColor(float r, float g, float b, float a) {
  return PackChannel(r) | PackChannel(g) << 8 | PackChannel(b) << 16 | PackChannel(a) << 24;
}

std::uint32_t PackRgb(float r, float g, float b) { return PackChannel(r) | PackChannel(g) << 8 | PackChannel(b) << 16; }

UnpackedColor UnpackColor(std::uint32_t packed) {
  return UnpackedColor{UnpackChannel(packed), UnpackChannel(packed >> 8), UnpackChannel(packed >> 16),
                       UnpackChannel(packed >> 24)};
}

}  // namespace belumira
