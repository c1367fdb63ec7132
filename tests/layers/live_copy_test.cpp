// The camera row copy, the window colour-key copy and the refresh throttle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "layers/capture_rows.h"
#include "layers/window_texels.h"
#include "live_frame_support.h"

using namespace belumira;

namespace {

constexpr std::uint8_t kUntouched = 0xAB;
constexpr std::uint8_t kPadding = 0xEE;

using livetest::Format;

// Every pixel's bytes tell where they came from; row padding holds a value no
// pixel byte has, so a skewed read shows.
std::uint8_t PixelByte(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return static_cast<std::uint8_t>((x * 7 + y * 13 + c * 3) % 200);
}

std::vector<std::uint8_t> Picture(const CaptureFormat& f) {
  const std::size_t stride = CaptureRowStride(f);
  const std::size_t n = CaptureBytesPerPixel(f);
  std::vector<std::uint8_t> rows(CapturePictureBytes(f), kPadding);
  for (std::int32_t y = 0; y < f.height; ++y)
    for (std::int32_t x = 0; x < f.width; ++x)
      for (std::size_t c = 0; c < n; ++c) rows[y * stride + x * n + c] = PixelByte(x, y, static_cast<std::uint32_t>(c));
  return rows;
}

struct RowCase {
  const char* name;
  std::int32_t width, height;
  std::uint16_t bitCount;
  std::uint32_t texWidth, texHeight;
  std::size_t pitchExtra;  // locked pitch beyond texWidth * 4
  std::size_t expectStride;
};

class CaptureRowCopy : public testing::TestWithParam<RowCase> {};

TEST_P(CaptureRowCopy, CopiesWhatFitsWithoutSkew) {
  const RowCase& c = GetParam();
  const CaptureFormat f = Format(c.width, c.height, c.bitCount);
  ASSERT_EQ(CaptureRowStride(f), c.expectStride);
  const std::vector<std::uint8_t> rows = Picture(f);
  const std::size_t lockedPitch = c.texWidth * 4 + c.pitchExtra;
  const std::size_t usedPitch = lockedPitch & ~std::size_t{3};
  std::vector<std::uint8_t> tex(usedPitch * c.texHeight + 8, kUntouched);

  CopyCaptureRows(rows.data(), f, tex.data(), lockedPitch, c.texWidth, c.texHeight);

  for (std::uint32_t y = 0; y < c.texHeight; ++y) {
    for (std::uint32_t x = 0; x < c.texWidth; ++x) {
      const std::uint8_t* t = &tex[y * usedPitch + x * 4];
      const bool inside = x < static_cast<std::uint32_t>(c.width) && y < static_cast<std::uint32_t>(c.height);
      for (std::uint32_t b = 0; b < 3; ++b)
        ASSERT_EQ(t[b], inside ? PixelByte(x, y, b) : kUntouched) << "x " << x << " y " << y << " byte " << b;
      ASSERT_EQ(t[3], inside ? 0xFF : kUntouched) << "x " << x << " y " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureRowCopy,
                         testing::Values(
                             // 642 x 3 = 1926 bytes, rows 1928 apart.
                             RowCase{"w642", 642, 4, 24, 642, 4, 0, 1928},
                             // 161 x 3 = 483 bytes, rows 484 apart; a padded pitch.
                             RowCase{"w161", 161, 3, 24, 161, 3, 64, 484},
                             // A smaller format reaching the old, larger texture: only its part.
                             RowCase{"smallerFormatOldTexture", 320, 240, 24, 640, 480, 0, 960},
                             // A larger picture into a smaller texture: clipped, read at its stride.
                             RowCase{"largerPictureSmallTexture", 642, 10, 24, 161, 7, 0, 1928},
                             // A pitch that is not a multiple of 4 is used rounded down.
                             RowCase{"oddPitch", 161, 3, 24, 161, 3, 6, 484},
                             RowCase{"rgb32", 161, 3, 32, 161, 3, 0, 644}),
                         [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(CaptureFormatTest, RefusesFormatsItCannotCopy) {
  EXPECT_EQ(CapturePictureBytes(Format(640, 480)), 1920u * 480u);
  EXPECT_EQ(CapturePictureBytes(Format(640, 480, 16)), 0u);
  EXPECT_EQ(CapturePictureBytes(Format(0, 480)), 0u);
  EXPECT_EQ(CapturePictureBytes(Format(640, -480)), 0u);
  EXPECT_EQ(CapturePictureBytes(Format(kMaxCaptureSide + 1, 2)), 0u);
  EXPECT_EQ(CapturePictureBytes(Format(2, kMaxCaptureSide + 1)), 0u);
}

struct KeyCase {
  const char* name;
  std::uint8_t blue, green, red, fourth;  // source pixel
  ColorKeyMode mode;
  float keyRed, keyGreen, keyBlue;
  std::uint8_t expectAlpha;
};

class WindowColorKey : public testing::TestWithParam<KeyCase> {};

TEST_P(WindowColorKey, AlphaFromKeyColourOnBothSidesOfAPitch) {
  const KeyCase& c = GetParam();
  // Two rows of three pixels; the middle pixel of row 1 is the one under test,
  // the rest is white, which no key here matches.
  constexpr std::uint32_t kWidth = 3, kHeight = 2;
  constexpr std::size_t kSourcePitch = kWidth * 4 + 8, kDestPitch = kWidth * 4 + 4;
  std::vector<std::uint8_t> source(kSourcePitch * kHeight, 0xFF);
  std::vector<std::uint8_t> dest(kDestPitch * kHeight, kUntouched);
  std::uint8_t* p = &source[kSourcePitch + 4];
  p[0] = c.blue;
  p[1] = c.green;
  p[2] = c.red;
  p[3] = c.fourth;

  CopyWindowTexels(source.data(), kSourcePitch, dest.data(), kDestPitch, kWidth, kHeight, c.mode,
                   TexelKey(c.keyRed, c.keyGreen, c.keyBlue));

  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint8_t* s = &source[y * kSourcePitch + x * 4];
      const std::uint8_t* t = &dest[y * kDestPitch + x * 4];
      EXPECT_EQ(t[0], s[0]);
      EXPECT_EQ(t[1], s[1]);
      EXPECT_EQ(t[2], s[2]);
      EXPECT_EQ(t[3], (x == 1 && y == 1) ? c.expectAlpha : 255) << "x " << x << " y " << y;
    }
    // The pitch's padding is not written.
    EXPECT_EQ(dest[y * kDestPitch + kWidth * 4], kUntouched);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowColorKey,
    testing::Values(KeyCase{"pureGreenKeyed", 0, 255, 0, 0x00, ColorKeyMode::On, 0.0f, 1.0f, 0.0f, 0},
                    KeyCase{"green254Kept", 0, 254, 0, 0x00, ColorKeyMode::On, 0.0f, 1.0f, 0.0f, 255},
                    KeyCase{"blueOneKept", 1, 255, 0, 0x00, ColorKeyMode::On, 0.0f, 1.0f, 0.0f, 255},
                    // GDI's undefined fourth byte plays no part.
                    KeyCase{"fourthByteIgnored", 0, 255, 0, 0x7F, ColorKeyMode::On, 0.0f, 1.0f, 0.0f, 0},
                    KeyCase{"keyOffOpaque", 0, 255, 0, 0x00, ColorKeyMode::Off, 0.0f, 1.0f, 0.0f, 255},
                    KeyCase{"undefinedAlphaBecomesOpaque", 10, 20, 30, 0x00, ColorKeyMode::Off, 0.0f, 0.0f, 0.0f, 255},
                    // The key's channels are cut, not rounded: 0.999 x 255 = 254.7 -> 254.
                    KeyCase{"keyTruncated", 0, 254, 0, 0x00, ColorKeyMode::On, 0.0f, 0.999f, 0.0f, 0},
                    // Red and blue are not swapped: key red matches the pixel's red byte.
                    KeyCase{"redNotBlue", 0, 0, 255, 0x00, ColorKeyMode::On, 1.0f, 0.0f, 0.0f, 0},
                    KeyCase{"blueNotRed", 0, 0, 255, 0x00, ColorKeyMode::On, 0.0f, 0.0f, 1.0f, 255}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A vector loop against the plain one: every width up to a few of its
// steps, every placement of the rows within 16 bytes, pitches with padding,
// and pixels that match the key among ones that do not. Returns the cases run.
using TexelCopy = std::function<void(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::uint32_t,
                                     std::uint32_t, ColorKeyMode, std::uint32_t)>;
int ExpectSameTexelsAsThePlainLoop(const TexelCopy& copy, std::uint32_t maxWidth) {
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::uint32_t key = 0x00123456u;
  int cases = 0;
  for (std::uint32_t width = 0; width <= maxWidth; ++width)
    for (std::size_t sourceShift : {0u, 4u, 8u, 12u})
      for (std::size_t destShift : {0u, 4u, 12u})
        for (ColorKeyMode mode : {ColorKeyMode::Off, ColorKeyMode::On}) {
          constexpr std::uint32_t kHeight = 3;
          const std::size_t sourcePitch = width * 4 + 12, destPitch = width * 4 + 20;
          std::vector<std::uint8_t> source(sourcePitch * kHeight + 32);
          for (auto& b : source) b = static_cast<std::uint8_t>(next() >> 24);
          std::uint8_t* src = source.data() + sourceShift;
          for (std::uint32_t i = 0; i < width * kHeight; i += 3) {  // every third pixel the key
            std::uint8_t* px = src + (i / width) * sourcePitch + (i % width) * 4;
            px[0] = 0x56;
            px[1] = 0x34;
            px[2] = 0x12;
          }
          // 16-byte aligned buffers, then shifted by the case's offset.
          std::vector<std::uint8_t> plainBuffer(destPitch * kHeight + 64, 0xA5), fastBuffer(plainBuffer);
          auto aligned = [](std::vector<std::uint8_t>& v) {
            const auto at = reinterpret_cast<std::uintptr_t>(v.data());
            return v.data() + ((16 - (at & 15)) & 15);
          };
          std::uint8_t* plain = aligned(plainBuffer) + destShift;
          std::uint8_t* fast = aligned(fastBuffer) + destShift;
          CopyWindowTexelsPlain(src, sourcePitch, plain, destPitch, width, kHeight, mode, key);
          copy(src, sourcePitch, fast, destPitch, width, kHeight, mode, key);
          EXPECT_EQ(0, std::memcmp(plain - destShift, fast - destShift, destPitch * kHeight + 32))
              << "width " << width << " source +" << sourceShift << " dest +" << destShift << " keyed "
              << (mode == ColorKeyMode::On);
          if (testing::Test::HasFailure()) return cases;
          ++cases;
        }
  return cases;
}

#if BELUMIRA_TEXELS_SSE2
TEST(WindowTexelsSse2, SameTexelsAsThePlainLoop) {
  for (TexelStores stores : {TexelStores::Cached, TexelStores::Streaming}) {
    const int cases = ExpectSameTexelsAsThePlainLoop(
        [stores](const std::uint8_t* s, std::size_t sp, std::uint8_t* d, std::size_t dp, std::uint32_t w,
                 std::uint32_t h, ColorKeyMode m,
                 std::uint32_t k) { CopyWindowTexelsSse2(s, sp, d, dp, w, h, m, k, stores); },
        37);
    EXPECT_EQ(cases, 38 * 4 * 3 * 2) << "streamed " << (stores == TexelStores::Streaming);
  }
}

// A large picture (AVX2, or SSE2 streamed): the texels of the plain loop.
TEST(WindowTexelsSse2, ALargePictureComesOutTheSame) {
  constexpr std::uint32_t kWidth = 700, kHeight = 400;  // over kStreamingBytes
  static_assert(std::size_t{kWidth} * kHeight * 4 >= kStreamingBytes, "streams");
  std::vector<std::uint8_t> source(std::size_t{kWidth} * kHeight * 4);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
  std::vector<std::uint8_t> a(source.size()), b(source.size());
  CopyWindowTexelsPlain(source.data(), kWidth * 4, a.data(), kWidth * 4, kWidth, kHeight, ColorKeyMode::On,
                        0x00030201u);
  CopyWindowTexels(source.data(), kWidth * 4, b.data(), kWidth * 4, kWidth, kHeight, ColorKeyMode::On, 0x00030201u);
  EXPECT_EQ(a, b);
}
#endif

// Up to several of its 32-pixel steps and 8-pixel tails.
TEST(WindowTexelsAvx2, SameTexelsAsThePlainLoop) {
  if (!WindowTexelsAvx2Available()) GTEST_SKIP() << "no AVX2 here";
  EXPECT_EQ(ExpectSameTexelsAsThePlainLoop(&CopyWindowTexelsAvx2, 75), 76 * 4 * 3 * 2);
}

struct ThrottleCase {
  const char* name;
  float interval;
  float hostFps;
  const char* pattern;  // one character per frame: x copy, . no copy
};

class RefreshThrottle : public testing::TestWithParam<ThrottleCase> {};

TEST_P(RefreshThrottle, CopiesOnDueFramesOnly) {
  const ThrottleCase& c = GetParam();
  float elapsed = 0.0f;
  std::string got;
  for (std::size_t i = 0; c.pattern[i] != '\0'; ++i)
    got += AdvanceRefresh(elapsed, c.interval, 1.0f / c.hostFps) ? 'x' : '.';
  EXPECT_EQ(got, c.pattern);
}

INSTANTIATE_TEST_SUITE_P(Table, RefreshThrottle,
                         testing::Values(ThrottleCase{"host120", 1.0f / 60.0f, 120.0f, ".x.x.x.x.x.x"},
                                         ThrottleCase{"host240", 1.0f / 60.0f, 240.0f, "...x...x...x"},
                                         ThrottleCase{"host60", 1.0f / 60.0f, 60.0f, "xxxxxx"},
                                         ThrottleCase{"host25", 1.0f / 60.0f, 25.0f, "xxxx"},
                                         // No interval: every frame, also at high rates.
                                         ThrottleCase{"noInterval", 0.0f, 1000.0f, "xxxx"}),
                         [](const testing::TestParamInfo<ThrottleCase>& info) { return std::string(info.param.name); });

TEST(RefreshThrottleTest, IntervalIsTheFloatOfASixtieth) {
  // Elapsed restarts at 0, not at the remainder: 0.01 + 0.01 is due, and the
  // next 0.01 is not, although 0.0033 was left over.
  float elapsed = 0.0f;
  EXPECT_FALSE(AdvanceRefresh(elapsed, 1.0f / 60.0f, 0.01f));
  EXPECT_TRUE(AdvanceRefresh(elapsed, 1.0f / 60.0f, 0.01f));
  EXPECT_EQ(elapsed, 0.0f);
  EXPECT_FALSE(AdvanceRefresh(elapsed, 1.0f / 60.0f, 0.01f));
}

}  // namespace
