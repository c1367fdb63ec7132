/*
 * Checks the sliders of a Placement in both directions. Refresh has to put the settings on the
 * fake controls as whole hundredths, and a moved slider or clicked check box has to write its
 * setting back. The handlers get an id but no value, so a test changes the fake control first and
 * calls OnTrackbar or OnClick after it. The bool they return tells the page whether the id was
 * theirs.
 */
#include "dialog/placement_sliders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "dialog/fake_page_controls.h"

using namespace belumira;

namespace {

// The ids must differ from one another and from kOther, since the fakes keep their state by id.
constexpr PlacementControls kIds = {1, 2, 3, 4, 5, 6};
constexpr int kOther = 7;

struct RangeCase {
  PositionRange range;
  std::pair<std::int32_t, std::int32_t> position;  // HPos and VPos sliders
};

class PlacementSlidersRange : public ::testing::TestWithParam<RangeCase> {};

// 0.29f is stored a little below 0.29, so cutting its hundredfold gives 28 where rounding would
// give 29; likewise 0.999f shows 99.
TEST_P(PlacementSlidersRange, RefreshShowsEverySettingTimes100) {
  Placement placement;
  placement.Width = 0.29f;
  placement.HPos = -0.5f;
  placement.VPos = 0.25f;
  placement.Alpha = 0.999f;
  placement.Aspect = 1;
  dialogtest::FakeControls controls;
  PlacementSliders(placement, kIds, GetParam().range).Refresh(controls);
  const auto positionRange = GetParam().position;
  const struct {
    int id;
    std::pair<std::int32_t, std::int32_t> range;
    // HPos -0.5 becomes -50: the range from -50 shows it as it is, the range from 0 shows 0.
    std::int32_t shown;  // truncated, then kept in the range
  } cases[] = {{kIds.width, {0, 100}, 28},
               {kIds.height, {0, 100}, 100},
               {kIds.hpos, positionRange, std::max(-50, positionRange.first)},
               {kIds.vpos, positionRange, 25},
               {kIds.alpha, {0, 100}, 99}};
  for (const auto& c : cases) {
    EXPECT_EQ(controls.ranges[c.id], c.range) << c.id;
    EXPECT_EQ(controls.positions[c.id], c.shown) << c.id;
  }
  EXPECT_TRUE(controls.checks[kIds.aspect]);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PlacementSlidersRange,
                         ::testing::Values(RangeCase{PositionRange::FromEdge, {0, 100}},
                                           RangeCase{PositionRange::CentredOnEdge, {-50, 50}}));

TEST(PlacementSliders, AMoveWritesPositionOver100AndAspectCouplesOnlyTheSize) {
  Placement placement;
  dialogtest::FakeControls controls;
  const PlacementSliders sliders(placement, kIds, PositionRange::CentredOnEdge);
  sliders.Refresh(controls);
  controls.Move(kIds.hpos, -50);
  EXPECT_TRUE(sliders.OnTrackbar(controls, kIds.hpos));
  EXPECT_FLOAT_EQ(placement.HPos, -0.5f);

  controls.Toggle(kIds.aspect);
  EXPECT_TRUE(sliders.OnClick(controls, kIds.aspect));
  EXPECT_EQ(placement.Aspect, 1);
  controls.Move(kIds.height, 40);
  EXPECT_TRUE(sliders.OnTrackbar(controls, kIds.height));
  EXPECT_FLOAT_EQ(placement.Height, 0.4f);
  EXPECT_FLOAT_EQ(placement.Width, 0.4f);
  EXPECT_EQ(controls.positions[kIds.width], 40);
  // Aspect is still on here, so the 0.4 in Width below proves that Alpha stays out of the
  // coupling.
  controls.Move(kIds.alpha, 30);
  EXPECT_TRUE(sliders.OnTrackbar(controls, kIds.alpha));
  EXPECT_FLOAT_EQ(placement.Alpha, 0.3f);
  EXPECT_FLOAT_EQ(placement.Width, 0.4f);

  controls.Toggle(kIds.aspect);
  sliders.OnClick(controls, kIds.aspect);
  controls.Move(kIds.width, 70);
  sliders.OnTrackbar(controls, kIds.width);
  EXPECT_FLOAT_EQ(placement.Width, 0.7f);
  EXPECT_FLOAT_EQ(placement.Height, 0.4f);
}

TEST(PlacementSliders, OtherControlsAreLeftToThePage) {
  Placement placement;
  dialogtest::FakeControls controls;
  const PlacementSliders sliders(placement, kIds, PositionRange::FromEdge);
  controls.Move(kOther, 10);
  controls.Toggle(kOther);
  EXPECT_FALSE(sliders.OnTrackbar(controls, kOther));
  EXPECT_FALSE(sliders.OnClick(controls, kOther));
  // The width id belongs to the sliders, but as a trackbar: a click on it is refused too.
  EXPECT_FALSE(sliders.OnClick(controls, kIds.width));
  EXPECT_FLOAT_EQ(placement.Width, 1.0f);
  EXPECT_EQ(placement.Aspect, 0);
}

}  // namespace
