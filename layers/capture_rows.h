#pragma once
// The camera's picture format and its two row copies, kept free of the device
// so they can be tested and measured on their own: the grabber callback's
// copy of a sample into the picture (mirrored as set) and the drawing
// thread's upload of the picture into 4-byte texels. One loop set for both,
// picked once by CPU feature; the plain loops serve every other target.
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

// Which loop copies the rows: Auto is the fastest this CPU runs (picked once
// at run time); the others pin one, for tests and benchmarks. Plain serves
// every target.
enum class RowLoop { Auto, Plain, Sse2, Ssse3, Avx512 };
// True when `loop` runs here (Auto and Plain always do).
bool RowLoopAvailable(RowLoop loop);

// The sample's mirroring: its rows taken bottom-up, its pixels reversed.
enum class RowOrder { TopDown, BottomUp };
enum class PixelOrder { AsIs, Reversed };

// Copies width x height 3-byte pixels from `src` (rows `srcStride` apart,
// first row on top) to `dst` (rows `dstStride` apart), in the orders given.
// A loop that does not run here copies nothing.
void CopyMirroredRows(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                      std::uint32_t width, std::uint32_t height, RowOrder rows, PixelOrder pixels,
                      RowLoop loop = RowLoop::Auto);

// Copies the picture's blue, green, red bytes to the first three bytes of each
// 4-byte texel and sets the fourth to 255. Only the rows and pixels that
// fit both the picture and the destination are written. `destPitch` is the
// locked pitch (used rounded down to a multiple of 4). A loop that does not
// run here copies nothing.
void CopyCaptureRows(const std::uint8_t* rows, const CaptureFormat& format, std::uint8_t* dest, std::size_t destPitch,
                     std::uint32_t destWidth, std::uint32_t destHeight, RowLoop loop = RowLoop::Auto);

}  // namespace belumira
