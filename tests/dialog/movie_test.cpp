/*
 * Drives the movie page's logic with fake controls and choosers and checks the layer and the
 * controls after each step. Refresh carries the layer's values to the controls, while clicks and
 * trackbar moves carry the user's changes back to the layer. The swatch colour is a process-wide
 * value; the fixture resets it before each test, so every test starts from 0.
 */
#include "dialog/movie_logic.h"

#include <gtest/gtest.h>

#include "dialog/page_fixture.h"
#include "dialog/resource_ids.h"

using namespace belumira;

namespace {
using belumira::MovieLogic;

// The page is built from frame, which therefore comes first. The base class is constructed before
// both, so its reset has run by the time the page is made.
struct MoviePage : dialogtest::PageFixture<MovieLogic> {
  DCFrame frame;
  MovieLogic page{frame};

  MovieLogic& Page() override { return page; }
};

TEST_F(MoviePage, RefreshShowsTheLayer) {
  frame.Width = 0.29f;
  frame.VPos = 0.5f;
  // 0.999 x 100 is cut off to 99, not rounded up to 100.
  frame.Alpha = 0.999f;
  frame.Aspect = 1;
  // The swatch keeps the low 24 bits: 0xFF336699 becomes 0x336699. Setting a key does not switch
  // keying on, so its check stays off below.
  frame.SetColorKey(0xFF336699u);
  page.Refresh(controls);
  // Height and HPos were not set above; their 100 and 0 are a new layer's own values.
  const std::pair<int, std::int32_t> cases[] = {
      {IDC_MOVIE_WIDTH, 28}, {IDC_MOVIE_HEIGHT, 100}, {IDC_MOVIE_HPOS, 0}, {IDC_MOVIE_VPOS, 50}, {IDC_MOVIE_ALPHA, 99}};
  for (const auto& [id, shown] : cases) {
    EXPECT_EQ(controls.ranges[id], std::make_pair(0, 100)) << id;
    EXPECT_EQ(controls.positions[id], shown) << id;
  }
  EXPECT_TRUE(controls.checks[IDC_MOVIE_ASPECT]);
  EXPECT_FALSE(controls.checks[IDC_MOVIE_COLORKEY]);
  EXPECT_EQ(PageValues().g_movieSwatchColor, 0x336699u);
  EXPECT_EQ(controls.repaints[IDC_MOVIE_SWATCH], 1);
}

TEST_F(MoviePage, TrackbarsAndAspect) {
  page.Refresh(controls);
  Move(IDC_MOVIE_HPOS, 25);
  EXPECT_EQ(frame.HPos.load(), 0.25f);
  Move(IDC_MOVIE_ALPHA, 50);
  EXPECT_EQ(frame.Alpha.load(), 0.5f);
  // Without the aspect check the height stays at 1.0; once it is on, a move of either trackbar
  // writes both values and moves the other trackbar.
  Move(IDC_MOVIE_WIDTH, 30);
  EXPECT_EQ(frame.Height.load(), 1.0f);
  Toggle(IDC_MOVIE_ASPECT);
  EXPECT_EQ(frame.Aspect.load(), 1);
  Move(IDC_MOVIE_WIDTH, 60);
  EXPECT_EQ(frame.Width.load(), 0.60f);
  EXPECT_EQ(frame.Height.load(), 0.60f);
  EXPECT_EQ(controls.positions[IDC_MOVIE_HEIGHT], 60);
  Move(IDC_MOVIE_HEIGHT, 20);
  EXPECT_EQ(frame.Width.load(), 0.20f);
  EXPECT_EQ(controls.positions[IDC_MOVIE_WIDTH], 20);
}

TEST_F(MoviePage, KeyColourWhileUncheckedChangesOnlyKeyAndSwatch) {
  // Red is the lowest byte of a chooser's colour, so 0x0000FF00 is pure green. Its top byte is 0,
  // yet the key's alpha must stay 1.
  choosers.colors.push_back(0x0000FF00u);
  Click(IDC_MOVIE_PICK_KEY);
  EXPECT_EQ(choosers.colorInitial, 0u);
  EXPECT_EQ(PageValues().g_movieSwatchColor, 0x00FF00u);
  const Color key = frame.ColorKey();
  EXPECT_EQ(key.g, 1.0f);
  EXPECT_EQ(key.r, 0.0f);
  EXPECT_EQ(key.a, 1.0f);
  EXPECT_EQ(frame.ColorKeyEnabled.load(), 0);
  EXPECT_EQ(controls.repaints[IDC_MOVIE_SWATCH], 1);
}

TEST_F(MoviePage, ColourKeyCheckAndANewKeyWhileChecked) {
  Toggle(IDC_MOVIE_COLORKEY);
  EXPECT_EQ(frame.ColorKeyEnabled.load(), 1);
  // Blue is the third byte, so this answer must set b to 1 and leave the check on.
  choosers.colors.push_back(0x00FF0000u);
  Click(IDC_MOVIE_PICK_KEY);
  EXPECT_EQ(frame.ColorKey().b, 1.0f);
  EXPECT_EQ(frame.ColorKeyEnabled.load(), 1);
  Toggle(IDC_MOVIE_COLORKEY);
  EXPECT_EQ(frame.ColorKeyEnabled.load(), 0);
}

// A cancel must not even repaint the swatch, hence the count of 0.
TEST_F(MoviePage, CancelChangesNothing) {
  choosers.colors.push_back(std::nullopt);
  Click(IDC_MOVIE_PICK_KEY);
  EXPECT_EQ(frame.ColorKey().r, 0.0f);
  EXPECT_EQ(frame.ColorKey().a, 1.0f);
  EXPECT_EQ(PageValues().g_movieSwatchColor, 0u);
  EXPECT_EQ(controls.repaints[IDC_MOVIE_SWATCH], 0);
}

}  // namespace
