/*
 * Checks picture placement and colour conversion against worked numbers. The table cases pin down
 * PlacementMatrix itself; the settings tests then compare Placement::MatrixOn with that function,
 * so they rely on the table for the actual geometry. The colour tests cover two byte layouts that
 * also round differently, which is why one colour can give different channel values in each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "graphics/color.h"
#include "graphics/placement.h"

using namespace belumira;

namespace {

struct PlacementCase {
  const char* name;
  float pw, ph;
  AspectMode aspect;
  // Fractions of the target, not pixels: on 800 x 600 a width of 0.5 is 400 pixels and an hpos of
  // 0.25 starts the area at x 200.
  float width, height, hpos, vpos;
  // Drawn size and top-left corner on an 800 x 600 target.
  float drawnW, drawnH, x, y;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PlacesThePictureOnTheTarget) {
  const PlacementCase& c = GetParam();
  const gfx::Matrix4 m = PlacementMatrix(800.0f, 600.0f, c.pw, c.ph, c.aspect, c.width, c.height, c.hpos, c.vpos);
  // The matrix scales the picture's own pixels, so scale times picture size is the drawn size. For
  // WideKeepsAspect the smaller of 800/400 and 600/100 wins: scale 2 draws 800 x 200, and the 400
  // rows left over are split to give y 200.
  EXPECT_FLOAT_EQ(m.m[0][0] * c.pw, c.drawnW);
  EXPECT_FLOAT_EQ(m.m[1][1] * c.ph, c.drawnH);
  EXPECT_FLOAT_EQ(m.m[3][0], c.x);
  EXPECT_FLOAT_EQ(m.m[3][1], c.y);
  // Only scale and translation.
  gfx::Matrix4 rest = m;
  rest.m[0][0] = rest.m[1][1] = 1.0f;
  rest.m[3][0] = rest.m[3][1] = 0.0f;
  EXPECT_EQ(rest, gfx::Matrix4::Identity());
}

constexpr AspectMode kKeep = AspectMode::Keep;
constexpr AspectMode kStretch = AspectMode::Stretch;

// The name becomes part of the test's name, so it must be unique and hold no spaces. In
// TallInQuarterArea the area is 400 x 300 at (400, 300); the picture fits at scale 1 and centring
// adds (400 - 100) / 2, hence x 550.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(PlacementCase{"WideKeepsAspect", 400, 100, kKeep, 1, 1, 0, 0, 800, 200, 0, 200},
                      PlacementCase{"TallKeepsAspect", 100, 300, kKeep, 1, 1, 0, 0, 200, 600, 300, 0},
                      PlacementCase{"WideStretched", 400, 100, kStretch, 1, 1, 0, 0, 800, 600, 0, 0},
                      PlacementCase{"TallStretched", 100, 300, kStretch, 1, 1, 0, 0, 800, 600, 0, 0},
                      // Half the output from its centre: the picture is centred in that area.
                      PlacementCase{"WideInQuarterArea", 400, 100, kKeep, 0.5f, 0.5f, 0.5f, 0.5f, 400, 100, 400, 400},
                      PlacementCase{"TallInQuarterArea", 100, 300, kKeep, 0.5f, 0.5f, 0.5f, 0.5f, 100, 300, 550, 300},
                      PlacementCase{"StretchedQuarter", 400, 100, kStretch, 0.5f, 0.25f, 0.25f, 0.1f, 400, 150, 200,
                                    60},
                      // The target's own shape: keeping the aspect changes nothing.
                      PlacementCase{"SameShapeKept", 1600, 1200, kKeep, 0.5f, 0.5f, 0.25f, 0.25f, 400, 300, 200, 150}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// The settings' own transform: their values, kept only at Aspect 1 (a
// template may hold another value; it stretches).
TEST(PlacementSettingsTest, MatrixOnUsesTheSettingsAndKeepsOnlyAtAspectOne) {
  Placement placement;
  placement.Width = 0.5f;
  placement.Height = 0.5f;
  placement.HPos = 0.5f;
  placement.VPos = 0.5f;
  // The picture and area are chosen so the modes differ: in a 400 x 300 area a 400 x 100 picture
  // stays 400 x 100 when kept but fills 400 x 300 when stretched.
  const std::pair<std::int32_t, AspectMode> cases[] = {{0, kStretch}, {1, kKeep}, {2, kStretch}, {-1, kStretch}};
  for (const auto& [aspect, mode] : cases) {
    placement.Aspect = aspect;
    EXPECT_EQ(placement.MatrixOn(800, 600, 400, 100), PlacementMatrix(800, 600, 400, 100, mode, 0.5f, 0.5f, 0.5f, 0.5f))
        << "Aspect " << aspect;
  }
}

TEST(PlacementSettingsTest, StartsAsTheWholeOutputOpaqueAndStretched) {
  const Placement placement;
  EXPECT_EQ(placement.MatrixOn(800, 600, 400, 100), PlacementMatrix(800, 600, 400, 100, kStretch, 1, 1, 0, 0));
  EXPECT_EQ(placement.Alpha.load(), 1.0f);
}

TEST(ColorTest, UnpacksEachByteOver255RedLowest) {
  const Color c = Color::FromPacked(0x80FF4000);  // r 0, g 0x40, b 0xFF, a 0x80
  EXPECT_EQ(c, (Color{0.0f, 64.0f / 255.0f, 1.0f, 128.0f / 255.0f}));
}

// Packing truncates towards zero, so every byte of every channel comes back
// exactly: the settings keep colours packed and must not drift.
TEST(ColorTest, PackRoundTripsEveryByteOfEveryChannel) {
  for (std::uint32_t shift = 0; shift < 32; shift += 8) {
    for (std::uint32_t v = 0; v < 256; ++v) {
      // The fixed 0x5A in the next channel shows up any spill between neighbours; for the top byte
      // the modulo wraps it round to the lowest.
      const std::uint32_t packed = (v << shift) | (0x5Au << ((shift + 8) % 32));
      EXPECT_EQ(Color::FromPacked(packed).ToPacked(), packed) << std::hex << packed;
    }
  }
}

// At 0.5 the product is 127.5, so truncating gives 127 and adding a half first gives 128. NaN must
// come out as 0: it fails every ordered comparison, so a clamp has to catch it before the
// conversion to an integer.
TEST(ColorTest, ChannelsAsDrawnAndAsPacked) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    std::uint8_t argb;    // clamped, *255, +0.5, truncated
    std::uint8_t packed;  // clamped, *255, truncated
  } cases[] = {{0.5f, 128, 127}, {1.2f, 255, 255},   {1.0f, 255, 255},   {-0.1f, 0, 0}, {0.0f, 0, 0},
               {0.25f, 64, 63},  {0.502f, 128, 128}, {0.999f, 255, 254}, {nan, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Color::ArgbChannel(c.value), c.argb) << c.value;
    EXPECT_EQ(Color::PackedChannel(c.value), c.packed) << c.value;
  }
}

TEST(ColorTest, ArgbPutsAlphaHighThenRedGreenBlue) {
  EXPECT_EQ((Color{1.0f, 0.5f, 0.0f, 0.5f}).ToArgb(), 0x80FF8000u);
  // Red and blue trade places between the two layouts, while green and alpha keep theirs.
  EXPECT_EQ(Color::FromPacked(0x80FF4000).ToArgb(), 0x800040FFu);
  EXPECT_EQ((Color{2.0f, -1.0f, 0.5f, 1.0f}).ToArgb(), 0xFFFF0080u);
  EXPECT_EQ((Color{2.0f, -1.0f, 0.5f, 1.0f}).ToPacked(), 0xFF7F00FFu);
}

}  // namespace
