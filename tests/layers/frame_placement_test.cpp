/*
 * Checks the arithmetic that places a picture on its target and the conversion of layer colours,
 * with no device involved. Each case goes through Frame::Placement, and the matrix is read back as
 * a drawn size and a corner. The colour test unpacks a value, packs it again, then tries channels
 * out of range.
 */
#include <gtest/gtest.h>

#include "layers/frame.h"

namespace {

// The last four inputs are fractions of the target. In TallInQuarterArea the area is 400 x 300 at
// (400, 300), so a picture 100 wide starts at 400 + 150 = 550.
struct PlacementCase {
  const char* name;
  float pw, ph;
  int aspect;
  float width, height, hpos, vpos;
  // Drawn size and top-left corner on an 800 x 600 target.
  float drawnW, drawnH, x, y;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, PlacesThePictureOnTheTarget) {
  const PlacementCase& c = GetParam();
  const gfx::Matrix4 m = Frame::Placement(800.0f, 600.0f, c.pw, c.ph, c.aspect, c.width, c.height, c.hpos, c.vpos);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(
        PlacementCase{"WideKeepsAspect", 400, 100, 1, 1, 1, 0, 0, 800, 200, 0, 200},
        PlacementCase{"TallKeepsAspect", 100, 300, 1, 1, 1, 0, 0, 200, 600, 300, 0},
        PlacementCase{"WideStretched", 400, 100, 0, 1, 1, 0, 0, 800, 600, 0, 0},
        PlacementCase{"TallStretched", 100, 300, 0, 1, 1, 0, 0, 800, 600, 0, 0},
        // Half the output from its centre: the picture is centred in that area.
        PlacementCase{"WideInQuarterArea", 400, 100, 1, 0.5f, 0.5f, 0.5f, 0.5f, 400, 100, 400, 400},
        PlacementCase{"TallInQuarterArea", 100, 300, 1, 0.5f, 0.5f, 0.5f, 0.5f, 100, 300, 550, 300},
        PlacementCase{"StretchedQuarter", 400, 100, 0, 0.5f, 0.25f, 0.25f, 0.1f, 400, 150, 200, 60}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(LayerColorTest, PacksAndConvertsLikeTheDrawingPath) {
  const LayerColor c = LayerColor::FromPacked(0x80FF4000);  // r 0, g 0x40, b 0xFF, a 0x80
  EXPECT_FLOAT_EQ(c.r, 0.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 1.0f);
  EXPECT_EQ(c.ToArgb(), 0x800040FFu);
  // 2 and -1 are clamped to 0xFF and 0; 0.5 gives 127.5, which rounds up to 0x80.
  EXPECT_EQ((LayerColor{2.0f, -1.0f, 0.5f, 1.0f}).ToArgb(), 0xFFFF0080u);
}

}  // namespace
