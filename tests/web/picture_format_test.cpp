// Pictures told from their headers: each format the plug-in reads, with its
// size, and bytes that are none of them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tools/web/picture_format.h"

namespace belumira {
namespace {

// Lowest byte first, so 70 becomes 46 00 00 00. The braces build the string from a list of
// characters, which keeps zero bytes and makes the result four bytes long whatever the value.
std::string Le32(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
std::string Le16(std::uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
// Highest byte first, the order PNG uses: 320 becomes 00 00 01 40.
std::string Be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// The explicit lengths keep the zero bytes, at which a plain C string would end. The first 16
// bytes are the signature, the IHDR length and its name, so the width lies at offset 16 and the
// height at 20. No checksum or pixel data follows, so a reader must be content with the header.
std::string Png(std::uint32_t w, std::uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5);
}
// A negative height means rows stored from the top down. The cast keeps its bit pattern, so -48 is
// written as D0 FF FF FF, and the reader has to report 48. The string ends at byte 54, the pixel
// offset the header gives.
std::string Bmp(std::int32_t w, std::int32_t h) {
  return "BM" + Le32(70) + Le32(0) + Le32(54) + Le32(40) + Le32(static_cast<std::uint32_t>(w)) +
         Le32(static_cast<std::uint32_t>(h)) + Le16(1) + Le16(24) + std::string(24, '\0');
}
// Height comes before width in this header. The 108 zeros fill it up to the 124 bytes it declares,
// 128 with the magic word.
std::string Dds(std::uint32_t w, std::uint32_t h) {
  return "DDS " + Le32(124) + Le32(0x1007) + Le32(h) + Le32(w) + std::string(108, '\0');
}
std::string Jpg(std::uint32_t w, std::uint32_t h) {
  // SOI, an APP0 segment, then SOF0 with the size.
  std::string s("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
  // The APP0 length of 16 counts from its own two bytes at offset 4, so this marker sits at 20,
  // where a reader skipping by length lands. The frame's length is 17: two for itself, one for the
  // precision, four for the size and the ten filler bytes added at the end. Height goes first,
  // 1080 as 04 38.
  s += std::string("\xFF\xC0\x00\x11\x08", 5);
  s += static_cast<char>(h >> 8);
  s += static_cast<char>(h);
  s += static_cast<char>(w >> 8);
  s += static_cast<char>(w);
  return s + std::string(10, '\x01');
}
// TGA has no signature at its start, so a reader can only judge whether the fields make sense:
// here type 2, 32 bits a pixel. The tgaBadDepth case differs in having a depth of 7.
std::string Tga(std::uint32_t w, std::uint32_t h) {
  return std::string("\0\0\x02\0\0\0\0\0\0\0\0\0", 12) + Le16(w) + Le16(h) + std::string("\x20\x28", 2) + "pixels..";
}

struct Case {
  const char* name;
  std::string bytes;
  bool picture;
  const char* format;
  std::uint32_t width, height;
};

class PictureFormatTest : public ::testing::TestWithParam<Case> {};

TEST_P(PictureFormatTest, ToldFromTheHeader) {
  const Case& c = GetParam();
  PictureInfo info;
  const bool ok = ReadPictureInfo(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), info);
  ASSERT_EQ(ok, c.picture);
  // For refused bytes only the refusal is checked, so those rows leave the format empty and the
  // size 0.
  if (!ok) return;
  EXPECT_EQ(info.format, c.format);
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
}

// The hdr row gives its height first, "-Y 480 +X 640", and must come out as 640 by 480. In
// jpgSegmentPastTheEnd the segment claims 0x7FFF, or 32767, bytes where the input has six in all,
// so the reader has to check a length before skipping by it. The pngHuge header is well formed and
// refused for its width of 100000; the exact limit is not pinned here.
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureFormatTest,
    ::testing::Values(
        Case{"png", Png(320, 200), true, "PNG", 320, 200}, Case{"bmp", Bmp(64, 48), true, "BMP", 64, 48},
        Case{"bmpTopDown", Bmp(64, -48), true, "BMP", 64, 48}, Case{"dds", Dds(256, 128), true, "DDS", 256, 128},
        Case{"jpg", Jpg(1920, 1080), true, "JPG", 1920, 1080}, Case{"tga", Tga(100, 50), true, "TGA", 100, 50},
        Case{"ppmBinary", "P6\n# made by hand\n640 480\n255\n\x01\x02\x03", true, "PPM", 640, 480},
        Case{"ppmText", "P3 2 3 255 0 0 0", true, "PPM", 2, 3},
        Case{"pfm", "PF\n12 34\n-1.0\n....", true, "PFM", 12, 34},
        Case{"hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 480 +X 640\n....", true, "HDR", 640, 480},
        Case{"textNamedPng", "this is a text file, saved as picture.png\n", false, "", 0, 0},
        Case{"empty", "", false, "", 0, 0}, Case{"pngSignatureOnly", "\x89PNG\r\n\x1a\n", false, "", 0, 0},
        Case{"pngZeroWidth", Png(0, 10), false, "", 0, 0}, Case{"pngHuge", Png(100000, 10), false, "", 0, 0},
        Case{"bmpBadHeader", "BM" + std::string(30, 'x'), false, "", 0, 0},
        Case{"jpgNoFrame", std::string("\xFF\xD8\xFF\xD9", 4), false, "", 0, 0},
        Case{"jpgSegmentPastTheEnd", std::string("\xFF\xD8\xFF\xE0\x7F\xFF", 6), false, "", 0, 0},
        Case{"ddsShort", "DDS " + Le32(124), false, "", 0, 0},
        Case{"hdrNoSize", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n", false, "", 0, 0},
        Case{"ppmNoNumbers", "P6\nabc", false, "", 0, 0},
        Case{"tgaBadDepth", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x07\0", 18), false, "", 0, 0},
        Case{"html", "<html><body>not a picture</body></html>", false, "", 0, 0}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error, so callers must check for that.
std::string ReadTestPicture(const char* name) {
  std::ifstream in(std::string(BELUMIRA_SOURCE_DIR) + "/tests/layers/pictures/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The pictures the layer tests feed the plug-in: the good one is taken, the
// one the plug-in's loader refuses is refused here first.
TEST(PictureFormatFileTest, TheLayerTestsPictures) {
  const std::string good = ReadTestPicture("quadrants.bmp");
  ASSERT_FALSE(good.empty());
  PictureInfo info;
  ASSERT_TRUE(ReadPictureInfo(reinterpret_cast<const std::uint8_t*>(good.data()), good.size(), info));
  EXPECT_EQ(info.format, "BMP");
  EXPECT_GT(info.width, 0u);
  const std::string broken = ReadTestPicture("broken.bmp");
  // Empty input is refused as well, so without this check a missing file would pass the test
  // below.
  ASSERT_FALSE(broken.empty());
  EXPECT_FALSE(ReadPictureInfo(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size(), info));
}

}  // namespace
}  // namespace belumira
