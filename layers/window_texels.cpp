#include "layers/window_texels.h"

#include <cstring>

namespace belumira {

bool AdvanceRefresh(float& elapsed, float interval, float seconds) {
  if (interval == 0.0f) return true;
  elapsed += seconds;
  if (elapsed < interval) return false;
  elapsed = 0.0f;
  return true;
}

namespace {
std::uint32_t KeyByte(float channel) {
  // Times 255, cut towards zero, low 8 bits: the packing rule of the colour key.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(channel * 255.0f)) & 0xFFu;
}
}  // namespace

std::uint32_t TexelKey(float red, float green, float blue) {
  return KeyByte(blue) | (KeyByte(green) << 8) | (KeyByte(red) << 16);
}

void CopyWindowTexels(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest,
                      std::size_t destPitch, std::uint32_t width, std::uint32_t height,
                      ColorKeyMode keyMode, std::uint32_t texelKey) {
  if (source == nullptr || dest == nullptr) return;
  const std::uint32_t key = texelKey & 0x00FFFFFFu;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* srcRow = source + y * sourcePitch;
    std::uint8_t* dstRow = dest + y * destPitch;
    if (keyMode == ColorKeyMode::Off) {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, srcRow + 4 * x, 4);
        p = (p & 0x00FFFFFFu) | 0xFF000000u;
        std::memcpy(dstRow + 4 * x, &p, 4);
      }
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, srcRow + 4 * x, 4);
        p &= 0x00FFFFFFu;
        if (p != key) p |= 0xFF000000u;
        std::memcpy(dstRow + 4 * x, &p, 4);
      }
    }
  }
}

}  // namespace belumira
