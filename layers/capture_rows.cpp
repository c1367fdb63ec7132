#include "layers/capture_rows.h"

#include <algorithm>
#include <cstring>

namespace belumira {

std::size_t CaptureBytesPerPixel(const CaptureFormat& format) {
  if (format.bitCount == 24) return 3;
  if (format.bitCount == 32) return 4;
  return 0;
}

std::size_t CaptureRowStride(const CaptureFormat& format) {
  const std::size_t n = CaptureBytesPerPixel(format);
  if (n == 0 || format.width <= 0) return 0;
  return (static_cast<std::size_t>(format.width) * n + 3) & ~static_cast<std::size_t>(3);
}

std::size_t CapturePictureBytes(const CaptureFormat& format) {
  if (format.width <= 0 || format.width > kMaxCaptureSide || format.height <= 0 ||
      format.height > kMaxCaptureSide)
    return 0;
  return CaptureRowStride(format) * static_cast<std::size_t>(format.height);
}

namespace {
// The camera's pictures have no alpha; after a discarding lock the texel's
// fourth byte would otherwise be whatever the driver left there.
constexpr std::uint32_t kOpaque = 0xFF000000u;
}  // namespace

void CopyCaptureRows(const std::uint8_t* rows, const CaptureFormat& format, std::uint8_t* dest,
                     std::size_t destPitch, std::uint32_t destWidth, std::uint32_t destHeight) {
  const std::size_t n = CaptureBytesPerPixel(format);
  const std::size_t stride = CaptureRowStride(format);
  if (rows == nullptr || dest == nullptr || stride == 0 || format.height <= 0) return;
  const std::size_t pitch = destPitch & ~static_cast<std::size_t>(3);
  const std::uint32_t width = std::min(static_cast<std::uint32_t>(format.width), destWidth);
  const std::uint32_t height = std::min(static_cast<std::uint32_t>(format.height), destHeight);
  if (pitch < static_cast<std::size_t>(width) * 4) return;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = rows + y * stride;
    std::uint8_t* dst = dest + y * pitch;
    std::uint32_t x = 0;
    if (n == 3) {
      // Four pixels from three 32-bit words, stored as whole texels.
      for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
        std::uint32_t w[3];
        std::memcpy(w, src, 12);
        const std::uint32_t t[4] = {w[0] | kOpaque, (w[0] >> 24) | (w[1] << 8) | kOpaque,
                                    (w[1] >> 16) | (w[2] << 16) | kOpaque, (w[2] >> 8) | kOpaque};
        std::memcpy(dst, t, 16);
      }
    }
    for (; x < width; ++x, src += n, dst += 4) {
      const std::uint32_t t = src[0] | (src[1] << 8) | (src[2] << 16) | kOpaque;
      std::memcpy(dst, &t, 4);
    }
  }
}

}  // namespace belumira
