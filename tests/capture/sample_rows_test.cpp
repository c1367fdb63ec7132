// The copy loops against each other: every loop this CPU runs gives the
// plain loop's bytes, for many widths and strides, every mirroring, and
// never writes outside the rows it owns.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/cpu_features.h"
#include "capture/sample_rows.h"
#include "layers/capture_rows.h"

namespace {

using namespace belumira;

constexpr std::uint8_t kGuard = 0xA5;

std::vector<std::uint8_t> Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

const RowLoop kLoops[] = {RowLoop::Auto, RowLoop::Sse2, RowLoop::Ssse3, RowLoop::Avx512};

std::vector<std::uint32_t> Widths() {
  std::vector<std::uint32_t> w;
  for (std::uint32_t i = 1; i <= 70; ++i) w.push_back(i);
  for (std::uint32_t i : {84u, 85u, 86u, 126u, 127u, 128u, 161u, 642u, 1920u}) w.push_back(i);
  return w;
}

TEST(SampleRows, EveryLoopMirrorsLikeThePlainOne) {
  for (RowLoop loop : kLoops) {
    if (!RowLoopAvailable(loop)) continue;
    for (std::uint32_t width : Widths())
      for (std::int32_t flip : {0, 2, 4, 6}) {
        const std::uint32_t height = 3;
        const std::size_t stride = (width * 3 + 3) & ~3u;
        const auto src = Random(stride * height, width * 7 + static_cast<unsigned>(flip));
        // The destination is one block with guard bytes after it: a loop that
        // stores past the last pixel shows there.
        std::vector<std::uint8_t> plain(stride * height + 32, kGuard), fast(stride * height + 32, kGuard);
        belumira::CopySampleRows(src.data(), stride, plain.data(), stride, width, height, flip, RowLoop::Plain);
        belumira::CopySampleRows(src.data(), stride, fast.data(), stride, width, height, flip, loop);
        ASSERT_EQ(plain, fast) << "loop " << static_cast<int>(loop) << " width " << width << " flip " << flip;
        for (std::size_t i = stride * height; i < plain.size(); ++i) ASSERT_EQ(fast[i], kGuard) << width;
        // Spot check of the plain loop itself: the first output pixel.
        const std::uint32_t sx = (flip == 4 || flip == 2) ? width - 1 : 0;
        const std::uint32_t sy = (flip == 6 || flip == 2) ? height - 1 : 0;
        ASSERT_EQ(plain[0], src[sy * stride + sx * 3]);
      }
  }
}

// The vector loops read the source a few bytes either side of a step's
// pixels and store a byte past them, then overwrite it: every placement of
// source and destination, strides that differ, and rows around each step's
// bounds (five pixels, twenty, sixteen for the plain words; 21 and 42 for
// AVX-512, whose last pixels take the SSSE3 loop).
TEST(SampleRows, EveryPlacementMirrorsLikeThePlainOne) {
  for (RowLoop loop : {RowLoop::Sse2, RowLoop::Ssse3, RowLoop::Avx512}) {
    if (!RowLoopAvailable(loop)) continue;
    for (std::uint32_t width : {1u,  4u,  5u,  6u,  7u,  15u, 16u, 17u, 20u, 21u, 22u, 23u,  26u,  27u, 41u,
                                42u, 43u, 44u, 47u, 48u, 63u, 64u, 65u, 66u, 84u, 85u, 100u, 106u, 257u})
      for (std::size_t srcAt = 0; srcAt < 16; ++srcAt)
        for (std::size_t dstAt : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{12}})
          for (std::int32_t flip : {2, 4, 6}) {
            const std::uint32_t height = 4;
            const std::size_t srcStride = width * 3 + 5, dstStride = width * 3 + 9;
            // The source is exactly its rows: a read before the first or past
            // the last shows under AddressSanitizer.
            const auto bytes =
                Random(srcStride * (height - 1) + width * 3 + srcAt, width + static_cast<unsigned>(srcAt * 16 + dstAt));
            const std::uint8_t* src = bytes.data() + srcAt;
            std::vector<std::uint8_t> plain(dstStride * height + dstAt + 32, kGuard), fast(plain);
            belumira::CopySampleRows(src, srcStride, plain.data() + dstAt, dstStride, width, height, flip,
                                     RowLoop::Plain);
            belumira::CopySampleRows(src, srcStride, fast.data() + dstAt, dstStride, width, height, flip, loop);
            ASSERT_EQ(plain, fast) << "loop " << static_cast<int>(loop) << " width " << width << " source at " << srcAt
                                   << " destination at " << dstAt << " flip " << flip;
          }
  }
}

TEST(CaptureRowsUpload, EveryLoopGivesThePlainTexels) {
  for (RowLoop loop : kLoops) {
    if (!RowLoopAvailable(loop)) continue;
    for (std::uint16_t bits : {24, 32})
      for (std::uint32_t width : Widths()) {
        CaptureFormat f;
        f.width = static_cast<std::int32_t>(width);
        f.height = 3;
        f.bitCount = bits;
        const auto src = Random(CapturePictureBytes(f), width + bits);
        const std::size_t pitch = width * 4 + 12;  // a padded pitch, like a driver's
        std::vector<std::uint8_t> plain(pitch * 3, kGuard), fast(pitch * 3, kGuard);
        CopyCaptureRows(src.data(), f, plain.data(), pitch, width, 3, RowLoop::Plain);
        CopyCaptureRows(src.data(), f, fast.data(), pitch, width, 3, loop);
        ASSERT_EQ(plain, fast) << "loop " << static_cast<int>(loop) << " bits " << bits << " width " << width;
        const std::size_t n = bits / 8;
        // Texel (width-1, 2): the source pixel's three bytes and an opaque alpha;
        // the pitch padding after it is not written.
        const std::size_t at = 2 * pitch + (width - 1) * 4;
        const std::size_t from = 2 * CaptureRowStride(f) + (width - 1) * n;
        ASSERT_EQ(fast[at], src[from]);
        ASSERT_EQ(fast[at + 2], src[from + 2]);
        ASSERT_EQ(fast[at + 3], 0xFF);
        ASSERT_EQ(fast[at + 4], kGuard);
      }
  }
}

TEST(CaptureRowsUpload, TheVectorLoopsRunOnThisMachine) {
  // x86 machines the tests run on have both; a build without them would
  // silently measure and test only the plain loop.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  EXPECT_TRUE(RowLoopAvailable(RowLoop::Sse2));
  EXPECT_TRUE(RowLoopAvailable(RowLoop::Ssse3));
  // Not every x86 machine has AVX-512; one that has it must get the loop.
  EXPECT_EQ(RowLoopAvailable(RowLoop::Avx512), CpuHasAvx512Vbmi());
#else
  GTEST_SKIP() << "not an x86 build";
#endif
}

}  // namespace
