/*
 * Turns the device's texture caps into one limit for both sides of a picture, with a fixed
 * fallback, and tests sizes against it.
 */
#include "layers/picture_limit.h"

#include <algorithm>

#include "base/limits.h"
#include "base/log.h"

namespace belumira {

namespace {
constexpr std::uint32_t kEveryDeviceTakes = 2048;
}  // namespace

std::uint32_t LargestPictureSide(gfx::GraphicsDevice& device) {
  gfx::DeviceCaps caps;
  std::uint32_t largest = kEveryDeviceTakes;
  // A zero cap counts as unknown; taken literally, it would refuse every picture.
  if (gfx::Succeeded(device.GetDeviceCaps(caps)) && caps.maxTextureWidth != 0 && caps.maxTextureHeight != 0)
    largest = std::min(caps.maxTextureWidth, caps.maxTextureHeight);
  return std::min(largest, kMaxPicturePixelsPerSide);
}

bool PictureFits(std::uint32_t width, std::uint32_t height, std::uint32_t largestSide) {
  // A side equal to the limit fits: with 2048, 2048 x 2048 passes, while 2049 x 10 is refused and
  // 2049 logged.
  if (width <= largestSide && height <= largestSide) return true;
  LOG_LINE_HEX("Picture too large, largest side", width > height ? width : height);
  return false;
}

}  // namespace belumira
