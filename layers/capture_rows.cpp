/*
 * Works out byte counts for a CaptureFormat and moves its rows in two ways: CopyMirroredRows keeps
 * 3-byte pixels and may change row and pixel order, while CopyCaptureRows widens 3- or 4-byte
 * pixels to opaque 4-byte texels. Both check their arguments first, then settle on one row
 * function and call it per row, unless a single memcpy does the whole block. A request that fails
 * a check returns silently with the destination untouched. The only state kept between calls is
 * the loop choice cached in Best().
 */
#include "layers/capture_rows.h"

#include <algorithm>
#include <cstring>

#include "base/cpu_features.h"
#include "layers/capture_rows_simd.h"

namespace belumira {

std::size_t CaptureBytesPerPixel(const CaptureFormat& format) {
  if (format.bitCount == 24) return 3;
  if (format.bitCount == 32) return 4;
  return 0;
}

std::size_t CaptureRowStride(const CaptureFormat& format) {
  const std::size_t n = CaptureBytesPerPixel(format);
  if (n == 0 || format.width <= 0) return 0;
  // Adding 3 and clearing the low two bits rounds up: 5 pixels of 3 bytes are 15, 15 + 3 = 18,
  // which becomes 16.
  return (static_cast<std::size_t>(format.width) * n + 3) & ~static_cast<std::size_t>(3);
}

std::size_t CapturePictureBytes(const CaptureFormat& format) {
  // Checked before the casts, since a negative height would turn into a huge size_t. With both
  // sides at most 4096 the product stays within 4096 * 4 * 4096 = 67108864 bytes. An unsupported
  // bit count still gives 0, through the stride.
  if (format.width <= 0 || format.width > kMaxCaptureSide || format.height <= 0 || format.height > kMaxCaptureSide)
    return 0;
  return CaptureRowStride(format) * static_cast<std::size_t>(format.height);
}

namespace {
// The camera's pictures have no alpha; after a discarding lock the texel's
// fourth byte would otherwise be whatever the driver left there.
constexpr std::uint32_t kOpaque = 0xFF000000u;

void CopyRowPlain(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, std::size_t n) {
  std::uint32_t x = 0;
  if (n == 3) {
    // Four pixels from three 32-bit words, stored as whole texels.
    for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
      std::uint32_t w[3];
      std::memcpy(w, src, 12);
      // Needs little-endian words. For source bytes 1 to 12, w[0] is 0x04030201 and w[1] is
      // 0x08070605, so the second texel is 0x04 | 0x07060500 | kOpaque = 0xFF060504, stored as 4,
      // 5, 6, 255. The OR also wipes out the next pixel's byte left in the top position.
      const std::uint32_t t[4] = {w[0] | kOpaque, (w[0] >> 24) | (w[1] << 8) | kOpaque,
                                  (w[1] >> 16) | (w[2] << 16) | kOpaque, (w[2] >> 8) | kOpaque};
      std::memcpy(dst, t, 16);
    }
  }
  // Takes the last 0 to 3 pixels of a 3-byte row, but the whole row when n is 4. Only three source
  // bytes are read per pixel, so the source's fourth byte never reaches the texel.
  for (; x < width; ++x, src += n, dst += 4) {
    const std::uint32_t t = src[0] | (src[1] << 8) | (src[2] << 16) | kOpaque;
    std::memcpy(dst, &t, 4);
  }
}

// The fastest loop this CPU runs, asked once.
RowLoop Best() {
  static const RowLoop best = RowLoopAvailable(RowLoop::Avx512)  ? RowLoop::Avx512
                              : RowLoopAvailable(RowLoop::Ssse3) ? RowLoop::Ssse3
                              : RowLoopAvailable(RowLoop::Sse2)  ? RowLoop::Sse2
                                                                 : RowLoop::Plain;
  return best;
}

using RowCopy = void (*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);

void Plain24(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) { CopyRowPlain(src, dst, width, 3); }
void Plain32(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) { CopyRowPlain(src, dst, width, 4); }

RowCopy Pick(RowLoop loop, std::size_t n) {
  switch (loop) {
    case RowLoop::Plain:
      return n == 3 ? &Plain24 : &Plain32;
    case RowLoop::Sse2:
      if (!RowLoopAvailable(RowLoop::Sse2)) return nullptr;
      return n == 3 ? &Plain24 : &capture_rows_detail::CopyRow32Sse2;  // SSE2 has no byte shuffle
    case RowLoop::Ssse3:
    case RowLoop::Avx512:  // the mirror's loop only; the upload's are memory-bound already
      // Tests the loop asked for, not the one returned, so pinning Avx512 on a CPU without it
      // yields null even where SSSE3 would run.
      if (!RowLoopAvailable(loop)) return nullptr;
      return n == 3 ? &capture_rows_detail::CopyRow24Ssse3 : &capture_rows_detail::CopyRow32Sse2;
    case RowLoop::Auto:
      break;
  }
  // Recurses once at most, because Best() never returns Auto.
  return Pick(Best(), n);
}
}  // namespace

bool RowLoopAvailable(RowLoop loop) {
  switch (loop) {
    case RowLoop::Sse2:
      return capture_rows_detail::Sse2Built() && CpuHasSse2();
    case RowLoop::Ssse3:
      // The SSE2 build is required as well: Pick and CopyMirroredRows both use SSE2 row functions
      // when Ssse3 or Avx512 is chosen.
      return capture_rows_detail::Ssse3Built() && capture_rows_detail::Sse2Built() && CpuHasSsse3();
    case RowLoop::Avx512:
      // Its last pixels take the SSSE3 loop.
      return capture_rows_detail::Avx512Built() && RowLoopAvailable(RowLoop::Ssse3) && CpuHasAvx512Vbmi();
    default:
      return true;
  }
}

namespace {

// The reference loop: a pixel at a time, read from the row's end.
void ReverseRowPlain(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t*) {
  // Starts one past the last pixel and steps back before each read: a width of 3 reads offsets 6,
  // 3, 0. Byte order inside a pixel is kept.
  const std::uint8_t* from = src + static_cast<std::size_t>(width) * 3;
  for (std::uint32_t x = 0; x < width; ++x, dst += 3) {
    from -= 3;
    dst[0] = from[0];
    dst[1] = from[1];
    dst[2] = from[2];
  }
}

void CopyRowAsIs(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const std::uint8_t*) {
  std::memcpy(dst, src, bytes);
}

using MirrorRow = void (*)(const std::uint8_t*, std::uint8_t*, std::uint32_t, const std::uint8_t*);
using StraightRow = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, const std::uint8_t*);

}  // namespace

void CopyMirroredRows(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                      std::uint32_t width, std::uint32_t height, RowOrder rows, PixelOrder pixels, RowLoop loop) {
  // A zero height must stop here, as height - 1 below would wrap around.
  if (src == nullptr || dst == nullptr || width == 0 || height == 0) return;
  if (loop == RowLoop::Auto) loop = Best();
  if (!RowLoopAvailable(loop)) return;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const bool bottomUp = rows == RowOrder::BottomUp;
  const bool reversed = pixels == PixelOrder::Reversed;
  // The last row counts without its padding, so a buffer that ends at the last pixel is not
  // overrun: width 5, stride 16 and height 3 copy 32 + 15 = 47 bytes. Padding between rows is
  // copied too, which the row loop below does not do.
  if (!bottomUp && !reversed && srcStride == dstStride) {
    // The common case: one block, exactly a memcpy.
    std::memcpy(dst, src, srcStride * (height - 1) + rowBytes);
    return;
  }
  const MirrorRow reverse = loop == RowLoop::Avx512  ? &capture_rows_detail::ReverseRowAvx512
                            : loop == RowLoop::Ssse3 ? &capture_rows_detail::ReverseRowSsse3
                            : loop == RowLoop::Sse2  ? &capture_rows_detail::ReverseRowSse2
                                                     : &ReverseRowPlain;
  const StraightRow straight = loop == RowLoop::Plain ? &CopyRowAsIs : &capture_rows_detail::CopyRowSse2;
  auto sourceRow = [&](std::uint32_t y) {
    // Only the source side is flipped; the destination is filled from its top. With height 4 and
    // BottomUp, y = 0 reads row 3.
    return src + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * srcStride;
  };
  // Rows fetched ahead, as measured best (belumira_capture_rows_timing).
  const std::uint32_t lead = 2;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = sourceRow(y);
    // The last two rows name themselves as the row ahead, which keeps the pointer inside the
    // source.
    const std::uint8_t* ahead = y + lead < height ? sourceRow(y + lead) : from;
    std::uint8_t* to = dst + static_cast<std::size_t>(y) * dstStride;
    if (reversed)
      reverse(from, to, width, ahead);
    else
      straight(from, to, rowBytes, ahead);
  }
}

void CopyCaptureRows(const std::uint8_t* rows, const CaptureFormat& format, std::uint8_t* dest, std::size_t destPitch,
                     std::uint32_t destWidth, std::uint32_t destHeight, RowLoop loop) {
  const std::size_t n = CaptureBytesPerPixel(format);
  const std::size_t stride = CaptureRowStride(format);
  // A nonzero stride proves that n is 3 or 4 and the width positive, which Pick and the unsigned
  // casts below rely on.
  if (rows == nullptr || dest == nullptr || stride == 0 || format.height <= 0) return;
  const std::size_t pitch = destPitch & ~static_cast<std::size_t>(3);
  // Crops, never scales: a 640x480 picture in a 512x512 destination writes the left 512 pixels of
  // 480 rows.
  const std::uint32_t width = std::min(static_cast<std::uint32_t>(format.width), destWidth);
  const std::uint32_t height = std::min(static_cast<std::uint32_t>(format.height), destHeight);
  // A pitch narrower than the row would make each row overwrite the start of the next.
  if (pitch < static_cast<std::size_t>(width) * 4) return;
  const RowCopy copy = Pick(loop, n);
  if (copy == nullptr) return;
  // The source advances by the format's full stride even when the width was cropped.
  for (std::uint32_t y = 0; y < height; ++y) copy(rows + y * stride, dest + y * pitch, width);
}

}  // namespace belumira
