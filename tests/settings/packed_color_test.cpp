/*
 * Checks the conversion between float channels and one 32-bit value with red in the lowest byte
 * and alpha in the highest. Packing clamps a channel to 0 to 1, scales it by 255 and cuts off the
 * fraction, and unpacking divides by 255. The two must undo each other for every byte, or a colour
 * would drift with each save and load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/packed_color.h"

namespace {

using belumira::PackChannel;
using belumira::PackColor;
using belumira::PackRgb;
using belumira::UnpackColor;

TEST(PackedColor, DefaultColoursPackAsTheTemplatesHoldThem) {
  EXPECT_EQ(PackColor(1, 1, 1, 1), 0xFFFFFFFFu);      // layer tint
  EXPECT_EQ(PackColor(0, 0, 0, 1), 0xFF000000u);      // colour key
  EXPECT_EQ(PackColor(1, 1, 1, 0), 0x00FFFFFFu);      // box colour
  EXPECT_EQ(PackRgb(1, 0, 0), 0x000000FFu);           // text colour
  EXPECT_EQ(PackChannel(0.5f), 127u);                 // cut towards zero
}

TEST(PackedColor, PackingAndUnpackingAreExactInversesForEveryByte) {
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    // Red, green and blue differ from each other for every byte, so a mix-up of two of them shows.
    const std::uint32_t packed = byte | (255 - byte) << 8 | (byte ^ 0x5A) << 16 | byte << 24;
    const belumira::UnpackedColor c = UnpackColor(packed);
    EXPECT_EQ(PackColor(c.r, c.g, c.b, c.a), packed) << byte;
    EXPECT_EQ(c.r, static_cast<float>(byte) / 255.0f);
  }
}

TEST(PackedColor, TextColourKeepsRedGreenBlue) {
  const std::uint32_t packed = PackRgb(0.2f, 0.4f, 0.6f);
  EXPECT_EQ(packed, 51u | 102u << 8 | 153u << 16);
  const belumira::UnpackedColor c = UnpackColor(packed);
  EXPECT_EQ(c.r, 51.0f / 255.0f);
  EXPECT_EQ(c.g, 102.0f / 255.0f);
  EXPECT_EQ(c.b, 153.0f / 255.0f);
}

TEST(PackedColor, ChannelsOutsideTheRangeAreClampedFirst) {
  struct Case {
    float in;
    std::uint32_t out;
  };
  // 0.999 * 255 is 254.745, cut to 254, so only a full 1.0 or more reaches 255. NaN needs its own
  // answer, 0, since it compares false with both bounds.
  const Case cases[] = {{-0.5f, 0},   {-1e30f, 0},  {1.5f, 255}, {1e30f, 255},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 255},
                        {-std::numeric_limits<float>::infinity(), 0},
                        {0.999f, 254}, {1.0f, 255}, {0.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(PackChannel(c.in), c.out) << c.in;
}

}  // namespace
