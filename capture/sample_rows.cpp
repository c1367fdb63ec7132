/*
 * Checks a sample's format block and copies samples with their mirroring. ReadVideoInfoFormat
 * hands out a format only when every test passes; CopySampleRows turns the flip value into a row
 * order and a pixel order for the shared copy loop.
 */
#include "capture/sample_rows.h"

#include <cstring>

#include "capture/flip.h"

namespace belumira {

namespace {
// The fields before the header take 16 + 16 + 4 + 4 + 8 bytes.
constexpr std::size_t kVideoInfoHeaderOffset = 48;  // rcSource, rcTarget, bit rate, error rate, frame time
constexpr std::size_t kVideoInfoBytes = kVideoInfoHeaderOffset + sizeof(CaptureFormat);
}  // namespace

FormatCheck ReadVideoInfoFormat(bool isVideoInfo, const std::uint8_t* block, std::size_t blockSize,
                                CaptureFormat& format) {
  if (!isVideoInfo) return FormatCheck::NotVideoInfo;
  if (block == nullptr || blockSize < kVideoInfoBytes) return FormatCheck::ShortBlock;
  CaptureFormat read;
  // Copied out because the block need not be aligned for the struct, and into a local so that
  // `format` stays untouched on a refusal.
  std::memcpy(&read, block + kVideoInfoHeaderOffset, sizeof read);
  // A height of -480 becomes 480. The range test comes first so that the most negative value,
  // whose negation overflows, is not negated; it stays below zero and is refused.
  if (read.height < 0 && read.height >= -kMaxCaptureSide) read.height = -read.height;
  if (read.width <= 0 || read.width > kMaxCaptureSide || read.height <= 0 || read.height > kMaxCaptureSide)
    return FormatCheck::BadSize;
  if (read.bitCount != 24) return FormatCheck::BadBitCount;
  format = read;
  return FormatCheck::Ok;
}

const char* FormatCheckText(FormatCheck check) {
  switch (check) {
    case FormatCheck::Ok:
      return "Camera format accepted";
    case FormatCheck::NotVideoInfo:
      return "Camera format refused: not a VIDEOINFOHEADER";
    case FormatCheck::ShortBlock:
      return "Camera format refused: format block too short";
    case FormatCheck::BadSize:
      return "Camera format refused: picture size";
    case FormatCheck::BadBitCount:
      return "Camera format refused: bit count";
  }
  return "Camera format refused";
}

void CopySampleRows(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                    std::uint32_t width, std::uint32_t height, std::int32_t flip, RowLoop loop) {
  // Flip 2 mirrors both ways and gives BottomUp with Reversed; 6 gives BottomUp with AsIs.
  CopyMirroredRows(src, srcStride, dst, dstStride, width, height,
                   MirrorsTopBottom(flip) ? RowOrder::BottomUp : RowOrder::TopDown,
                   MirrorsLeftRight(flip) ? PixelOrder::Reversed : PixelOrder::AsIs, loop);
}

}  // namespace belumira
