/*
 * Builds small picture headers in memory and checks what the header functions answer for them,
 * without decoding a picture. Byte builders make DDS, TGA and text-headed inputs, some cut short
 * or malformed, and a table pairs each with the size expected of D3dxOnlyPictureSize. Further
 * tests check GdiplusReadsPicture on leading signature bytes and FitPixelBudget on sizes around
 * its limit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layers/picture_header.h"

using namespace belumira;

namespace {

// The literal becomes a std::string first, which ends at the first zero byte, so text passed here
// must not contain one.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Sizes are little-endian, height at byte 12 and width at 16, so size must be at least 20. At 100
// bytes both fields are still present; only the header's 128-byte length is missing.
std::vector<std::uint8_t> Dds(std::uint32_t w, std::uint32_t h, std::size_t size = 128) {
  std::vector<std::uint8_t> b(size, 0);
  std::memcpy(b.data(), "DDS ", 4);
  for (int i = 0; i < 4; ++i) {
    b[12 + i] = static_cast<std::uint8_t>(h >> (8 * i));
    b[16 + i] = static_cast<std::uint8_t>(w >> (8 * i));
  }
  return b;
}

// Only the 18-byte header, with no pixels after it. Width 1000 is 0x03E8, stored as E8 then 03.
std::vector<std::uint8_t> Tga(std::uint8_t type, std::uint8_t depth, std::uint16_t w, std::uint16_t h) {
  std::vector<std::uint8_t> b(18, 0);
  b[2] = type;
  b[12] = static_cast<std::uint8_t>(w);
  b[13] = static_cast<std::uint8_t>(w >> 8);
  b[14] = static_cast<std::uint8_t>(h);
  b[15] = static_cast<std::uint8_t>(h >> 8);
  b[16] = depth;
  return b;
}

struct SizeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool known;
  std::uint32_t width, height;
};

TEST(PictureHeader, SizesOfTheFormatsOnlyD3dxReads) {
  const SizeCase cases[] = {
      {"DDS", Dds(640, 480), true, 640, 480},
      {"DDS cut short", Dds(640, 480, 100), false, 0, 0},
      {"PPM", Bytes("P6\n# made by hand\n320 200\n255\n"), true, 320, 200},
      {"PFM", Bytes("PF 7 9\n-1.0\n"), true, 7, 9},
      {"PPM without a height", Bytes("P6 320"), false, 0, 0},
      {"PPM number over 32 bits", Bytes("P6 99999999999 1 255"), false, 0, 0},
      {"HDR", Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30 +X 40\n"), true, 40, 30},
      {"HDR without a resolution line", Bytes("#?RGBE\nFORMAT=x\n"), false, 0, 0},
      {"HDR bad resolution line", Bytes("#?RGBE\n\n+Q 3 +X 4\n"), false, 0, 0},
      {"TGA", Tga(2, 32, 1000, 20), true, 1000, 20},
      {"TGA of an unknown type", Tga(7, 32, 10, 10), false, 0, 0},
      {"TGA of an unknown depth", Tga(2, 12, 10, 10), false, 0, 0},
      {"nothing", {}, false, 0, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(D3dxOnlyPictureSize(c.bytes.data(), c.bytes.size(), w, h), c.known);
    if (c.known) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    }
  }
}

TEST(PictureHeader, GdiplusFormatsByTheirSignature) {
  EXPECT_TRUE(GdiplusReadsPicture(Bytes("BM....").data(), 6));
  EXPECT_TRUE(GdiplusReadsPicture(Bytes("\x89PNG\r\n").data(), 6));
  EXPECT_TRUE(GdiplusReadsPicture(Bytes("\xFF\xD8\xFF").data(), 3));
  EXPECT_FALSE(GdiplusReadsPicture(Bytes("B").data(), 1));  // cut inside the signature
  EXPECT_FALSE(GdiplusReadsPicture(Dds(1, 1).data(), 128));
}

// 4096x4096 is 16777216 pixels and must pass, while 4097x4096 must shrink, so the limit lies
// between them. 8192x1 shows that a long side alone is no reason to shrink.
TEST(PictureHeader, SizesOverThePixelBudgetShrinkKeepingTheirAspect) {
  struct Case {
    std::uint32_t w, h;
    bool changed;
  };
  const Case cases[] = {{8192, 8192, true},
                        {8192, 1, false},
                        {100000, 1000, true},
                        {4096, 4096, false},
                        {4097, 4096, true},
                        {0, 9000, false},
                        {0xFFFFFFFFu, 0xFFFFFFFFu, true}};
  for (const Case& c : cases) {
    // FitPixelBudget changes its arguments, so it gets copies and the case keeps the original
    // aspect.
    std::uint32_t w = c.w, h = c.h;
    EXPECT_EQ(FitPixelBudget(w, h), c.changed) << c.w << "x" << c.h;
    EXPECT_LE(static_cast<std::uint64_t>(w) * h, kMaxDecodePixels);
    if (c.changed) {
      EXPECT_GE(w, 1u);
      EXPECT_GE(h, 1u);
      // The aspect stays within a pixel of rounding.
      EXPECT_NEAR(static_cast<double>(w) / h, static_cast<double>(c.w) / c.h,
                  static_cast<double>(c.w) / c.h * 0.01 + 1.0 / h);
    }
  }
}

}  // namespace
