#pragma once
// The camera layer's picture format and its row copy, kept free of the device
// so the copy can be tested and measured on its own.
#include <cstddef>
#include <cstdint>

namespace belumira {

// The capture stream's BITMAPINFOHEADER, field for field (40 bytes), so the
// grabber's header can be copied in as it is.
struct CaptureFormat {
  std::uint32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};
static_assert(sizeof(CaptureFormat) == 40, "CaptureFormat must match BITMAPINFOHEADER");

// Largest camera picture we take; a bigger header is refused, so a broken
// driver cannot make us allocate without bound.
constexpr std::int32_t kMaxCaptureSide = 4096;

// Bytes per source pixel (3 for RGB24, 4 for RGB32), or 0 for a format the
// layer does not copy.
std::size_t CaptureBytesPerPixel(const CaptureFormat& format);
// DIB row layout: width x bytes per pixel, rounded up to a multiple of 4.
std::size_t CaptureRowStride(const CaptureFormat& format);
// Bytes of one whole picture (stride x height), or 0 for an unusable format.
std::size_t CapturePictureBytes(const CaptureFormat& format);

// Copies the picture's blue, green, red bytes to the first three bytes of each
// 4-byte texel and sets the fourth to 255. Only the rows and pixels that
// fit both the picture and the destination are written. `destPitch` is the
// locked pitch (used rounded down to a multiple of 4).
void CopyCaptureRows(const std::uint8_t* rows, const CaptureFormat& format, std::uint8_t* dest,
                     std::size_t destPitch, std::uint32_t destWidth, std::uint32_t destHeight);

}  // namespace belumira
