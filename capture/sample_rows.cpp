#include "capture/sample_rows.h"

#include <cstdlib>
#include <cstring>

#include "base/cpu_features.h"
#include "capture/flip.h"

namespace belumira {

namespace {
constexpr std::size_t kVideoInfoHeaderOffset = 48;  // rcSource, rcTarget, bit rate, error rate, frame time
constexpr std::size_t kVideoInfoBytes = kVideoInfoHeaderOffset + sizeof(CaptureFormat);
}  // namespace

FormatCheck ReadVideoInfoFormat(bool isVideoInfo, const std::uint8_t* block, std::size_t blockSize,
                                CaptureFormat& format) {
  if (!isVideoInfo) return FormatCheck::NotVideoInfo;
  if (block == nullptr || blockSize < kVideoInfoBytes) return FormatCheck::ShortBlock;
  CaptureFormat read;
  std::memcpy(&read, block + kVideoInfoHeaderOffset, sizeof read);
  if (read.height < 0 && read.height >= -kMaxCaptureSide) read.height = -read.height;
  if (read.width <= 0 || read.width > kMaxCaptureSide || read.height <= 0 || read.height > kMaxCaptureSide)
    return FormatCheck::BadSize;
  if (read.bitCount != 24) return FormatCheck::BadBitCount;
  format = read;
  return FormatCheck::Ok;
}

const char* FormatCheckText(FormatCheck check) {
  switch (check) {
    case FormatCheck::Ok: return "Camera format accepted";
    case FormatCheck::NotVideoInfo: return "Camera format refused: not a VIDEOINFOHEADER";
    case FormatCheck::ShortBlock: return "Camera format refused: format block too short";
    case FormatCheck::BadSize: return "Camera format refused: picture size";
    case FormatCheck::BadBitCount: return "Camera format refused: bit count";
  }
  return "Camera format refused";
}

namespace detail {
// In sample_rows_ssse3.cpp, built with SSSE3 where the compiler needs it:
// the whole picture in one pass.
void CopySampleRowsSsse3(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                         std::uint32_t width, std::uint32_t height, bool bottomUp, bool reversed);
bool Ssse3RowLoopBuilt();
}  // namespace detail

namespace {

void ReverseRowPlain(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
  const std::uint8_t* from = src + static_cast<std::size_t>(width) * 3;
  for (std::uint32_t x = 0; x < width; ++x, dst += 3) {
    from -= 3;
    dst[0] = from[0];
    dst[1] = from[1];
    dst[2] = from[2];
  }
}

// Auto and Ssse3 take the vector loop where it runs.
bool UsesSsse3(RowLoop loop) {
  if (loop == RowLoop::Plain || loop == RowLoop::Sse2) return false;
  static const bool available = detail::Ssse3RowLoopBuilt() && CpuHasSsse3();
  return available;
}

}  // namespace

bool SampleRowLoopAvailable(RowLoop loop) {
  if (loop == RowLoop::Ssse3) return detail::Ssse3RowLoopBuilt() && CpuHasSsse3();
  return true;
}

void CopySampleRows(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                    std::uint32_t width, std::uint32_t height, std::int32_t flip, RowLoop loop) {
  if (src == nullptr || dst == nullptr || width == 0 || height == 0) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const bool bottomUp = MirrorsTopBottom(flip);
  const bool reversed = MirrorsLeftRight(flip);
  if (!bottomUp && !reversed && srcStride == dstStride) {
    // The common case: one block, exactly a memcpy.
    std::memcpy(dst, src, srcStride * (height - 1) + rowBytes);
    return;
  }
  if (UsesSsse3(loop)) {
    detail::CopySampleRowsSsse3(src, srcStride, dst, dstStride, width, height, bottomUp, reversed);
    return;
  }
  if (loop == RowLoop::Ssse3) return;  // asked for, but it does not run here
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = src + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * srcStride;
    std::uint8_t* to = dst + static_cast<std::size_t>(y) * dstStride;
    if (reversed) {
      ReverseRowPlain(from, to, width);
    } else {
      std::memcpy(to, from, rowBytes);
    }
  }
}

}  // namespace belumira
