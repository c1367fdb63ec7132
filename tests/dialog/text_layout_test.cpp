/*
 * Runs the text layout page's logic on a real ticker, with fake controls and choosers around it.
 * One group of tests sets the ticker's box and looks at what Refresh shows; the other moves,
 * toggles or clicks a control through the fixture and reads the box afterwards. Colour and image
 * exclude each other as box fillings, and much of the file follows what switching between them
 * leaves behind. The swatch colour is kept in PageValues(), outside the page object, so tests set
 * and read it there.
 */
#include "dialog/text_layout_logic.h"

#include <gtest/gtest.h>

#include "dialog/page_fixture.h"
#include "dialog/resource_ids.h"
#include "ticker/ticker_rig.h"

using namespace belumira;

namespace {
using belumira::TextLayoutLogic;

// The order of the members matters: box and page are bound to rig.ticker, so rig has to be built
// before them.
struct LayoutPage : dialogtest::PageFixture<TextLayoutLogic> {
  tickertest::TickerRig rig;
  Ticker& box = rig.ticker;
  TextLayoutLogic page{rig.ticker};

  TextLayoutLogic& Page() override { return page; }
  // Packs the box colour with red in the lowest byte and alpha in the highest, the layout
  // SetBoxColor takes, so both can be compared as one number. Opaque red gives 255 | 255 << 24,
  // which is 0xFF0000FF.
  std::uint32_t Packed() const {
    const Color c = box.BoxColor();
    return static_cast<std::uint32_t>(c.r * 255) | static_cast<std::uint32_t>(c.g * 255) << 8 |
           static_cast<std::uint32_t>(c.b * 255) << 16 | static_cast<std::uint32_t>(c.a * 255) << 24;
  }
};

TEST_F(LayoutPage, RefreshShowsRangesAndTruncatedPositions) {
  box.Width = 0.29f;
  box.HPos = -0.5f;
  box.VPos = 0.25f;
  box.ImageEnabled = 1;
  page.Refresh(controls);
  // Each row holds the id, the range's two ends and the position shown. 0.29f lies just below 0.29
  // and is cut to 28; the two box positions may be negative, so -0.5 shows as -50.
  const std::tuple<int, std::int32_t, std::int32_t, std::int32_t> cases[] = {
      {IDC_BOX_WIDTH, 0, 100, 28},  {IDC_BOX_HEIGHT, 0, 100, 100}, {IDC_BOX_PADDING, 0, 100, 100},
      {IDC_BOX_HPOS, -50, 50, -50}, {IDC_BOX_VPOS, -50, 50, 25},   {IDC_BOX_ALPHA, 0, 100, 100},
  };
  for (const auto& [id, min, max, shown] : cases) {
    EXPECT_EQ(controls.ranges[id], std::make_pair(min, max)) << id;
    EXPECT_EQ(controls.positions[id], shown) << id;
  }
  EXPECT_TRUE(controls.checks[IDC_BOX_IMAGE]);
  EXPECT_FALSE(controls.checks[IDC_BOX_ASPECT]);
}

TEST_F(LayoutPage, ColourCheckShowsEveryColourButWhite) {
  // The low 24 bits decide, not the alpha: white counts as no colour whether its alpha is 0 or
  // 255, while black with alpha 0 is shown as checked.
  const std::tuple<std::uint32_t, bool, std::uint32_t> cases[] = {{0x00FFFFFFu, false, 0xFFFFFF},
                                                                  {0xFFFFFFFFu, false, 0xFFFFFF},
                                                                  {0xFF3366CCu, true, 0x3366CC},
                                                                  {0x00000000u, true, 0}};
  for (const auto& [packed, checked, swatch] : cases) {
    box.SetBoxColor(packed);
    // The fake's repaint count runs on through the loop, so the count before Refresh is taken off
    // to see this case's repaint alone.
    const int repaints = controls.repaints[IDC_BOX_SWATCH];
    page.Refresh(controls);
    EXPECT_EQ(controls.checks[IDC_BOX_COLOR], checked) << std::hex << packed;
    EXPECT_EQ(PageValues().g_boxSwatchColor, swatch) << std::hex << packed;
    EXPECT_EQ(controls.repaints[IDC_BOX_SWATCH] - repaints, checked ? 1 : 0);
  }
}

TEST_F(LayoutPage, TrackbarMovesWriteTheirSetting) {
  using Field = std::atomic<float> TextBox::*;
  // The floats are compared exactly, so the page must reach the very value of the literal.
  // Dividing 29 by 100.0f does; multiplying by 0.01f could miss by the last bit.
  const std::tuple<int, std::int32_t, Field, float> cases[] = {
      {IDC_BOX_WIDTH, 29, &TextBox::Width, 0.29f},    {IDC_BOX_HEIGHT, 12, &TextBox::Height, 0.12f},
      {IDC_BOX_PADDING, 70, &TextBox::Padding, 0.7f}, {IDC_BOX_HPOS, -50, &TextBox::HPos, -0.5f},
      {IDC_BOX_VPOS, 33, &TextBox::VPos, 0.33f},      {IDC_BOX_ALPHA, 5, &TextBox::Alpha, 0.05f},
  };
  page.Refresh(controls);
  for (const auto& [id, position, field, value] : cases) {
    Move(id, position);
    EXPECT_EQ((box.*field).load(), value) << id;
  }
  EXPECT_EQ(box.Height, 0.12f);  // no aspect: Width moved Height not
}

// The coupling works from either slider and moves the other one's position along with its setting.
// Unchecking the box undoes nothing: Height keeps 0.75 when Width goes to 10.
TEST_F(LayoutPage, AspectCouplesWidthAndHeight) {
  page.Refresh(controls);
  Toggle(IDC_BOX_ASPECT);
  EXPECT_EQ(box.Aspect, 1);
  Move(IDC_BOX_WIDTH, 40);
  EXPECT_EQ(box.Width, 0.40f);
  EXPECT_EQ(box.Height, 0.40f);
  EXPECT_EQ(controls.positions[IDC_BOX_HEIGHT], 40);
  Move(IDC_BOX_HEIGHT, 75);
  EXPECT_EQ(box.Width, 0.75f);
  EXPECT_EQ(controls.positions[IDC_BOX_WIDTH], 75);
  Toggle(IDC_BOX_ASPECT);
  EXPECT_EQ(box.Aspect, 0);
  Move(IDC_BOX_WIDTH, 10);
  EXPECT_EQ(box.Height, 0.75f);
}

TEST_F(LayoutPage, ImageWithAnEmptyPathLeavesTheBoxTransparent) {
  box.SetBoxColor(0xFF0000FFu);
  // Set straight in the fake, so the page's click handler doesn't run and the box keeps the red
  // given above.
  controls.checks[IDC_BOX_COLOR] = true;
  Toggle(IDC_BOX_IMAGE);
  EXPECT_FALSE(controls.checks[IDC_BOX_COLOR]);
  EXPECT_EQ(Packed(), 0x00FFFFFFu);
  // The image counts as enabled even with no path; what keeps the box unseen is the alpha of 0.
  EXPECT_EQ(box.ImageEnabled, 1);
  EXPECT_EQ(box.GetImagePath(), u"");
  Toggle(IDC_BOX_IMAGE);
  EXPECT_EQ(box.ImageEnabled, 0);
  EXPECT_EQ(Packed(), 0x00FFFFFFu);
}

TEST_F(LayoutPage, ImageWithAPathDrawsItUntinted) {
  // The path must be in the field before the toggle, as that is when the page reads it.
  controls.texts[IDC_BOX_PATH] = u"C:\\pictures\\band.png";
  Toggle(IDC_BOX_IMAGE);
  EXPECT_EQ(Packed(), 0xFFFFFFFFu);
  EXPECT_EQ(box.GetImagePath(), u"C:\\pictures\\band.png");
  EXPECT_EQ(page.ImagePathBuffer(), u"C:\\pictures\\band.png");
  EXPECT_TRUE(box.ImageDirty());
}

TEST_F(LayoutPage, ColourFillsWithTheSwatchAndUncheckingItMarksTheImage) {
  // The swatch holds no alpha; the page adds full alpha when it fills the box, so 0x123456 becomes
  // 0xFF123456.
  PageValues().g_boxSwatchColor = 0x123456;
  controls.checks[IDC_BOX_IMAGE] = true;
  Toggle(IDC_BOX_COLOR);
  EXPECT_FALSE(controls.checks[IDC_BOX_IMAGE]);
  EXPECT_EQ(Packed(), 0xFF123456u);
  EXPECT_EQ(box.ImageEnabled, 0);
  EXPECT_EQ(controls.repaints[IDC_BOX_SWATCH], 1);
  Toggle(IDC_BOX_COLOR);
  EXPECT_EQ(Packed(), 0x00FFFFFFu);
  EXPECT_EQ(box.ImageEnabled, 1);  // kept as the page always did
  // Refresh takes the check from ImageEnabled, so "Image" comes back checked although only
  // "Colour" was clicked.
  page.Refresh(controls);
  EXPECT_TRUE(controls.checks[IDC_BOX_IMAGE]);
}

TEST_F(LayoutPage, PickingAColourWhileColourIsUncheckedChangesOnlyTheSwatch) {
  choosers.colors.push_back(0x0000FF00u);
  Click(IDC_BOX_PICK_COLOR);
  // The chooser opens on black, not on the colour the swatch has.
  EXPECT_EQ(choosers.colorInitial, 0u);
  EXPECT_EQ(PageValues().g_boxSwatchColor, 0x00FF00u);
  EXPECT_EQ(Packed(), 0x00FFFFFFu);
  EXPECT_EQ(controls.repaints[IDC_BOX_SWATCH], 1);
  // With "Colour" checked the same click goes on to fill the box, again with full alpha added to
  // the picked colour.
  controls.checks[IDC_BOX_COLOR] = true;
  choosers.colors.push_back(0x000000FFu);
  Click(IDC_BOX_PICK_COLOR);
  EXPECT_EQ(Packed(), 0xFF0000FFu);
}

TEST_F(LayoutPage, BrowseShowsTheNameAndLoadsItWhenImageIsChecked) {
  // The fake choosers answer from these queues, so an answer has to be pushed before the click
  // that asks for it.
  choosers.files.push_back(std::u16string(u"C:\\a.bmp"));
  Click(IDC_BOX_BROWSE);
  ASSERT_EQ(choosers.fileFilters.size(), 3u);
  EXPECT_EQ(choosers.fileFilters[1].name, u"JPEG Files (*.jpg;*.jpeg)");
  EXPECT_EQ(choosers.fileFilters[1].pattern, u"*.jpg;*.jpeg");
  EXPECT_EQ(choosers.fileDefaultExtension, u"bmp");
  EXPECT_EQ(choosers.fileMaxChars, 516u);
  EXPECT_EQ(controls.texts[IDC_BOX_PATH], u"C:\\a.bmp");
  EXPECT_EQ(box.GetImagePath(), u"");  // "Image" unchecked
  controls.checks[IDC_BOX_IMAGE] = true;
  choosers.files.push_back(std::u16string(u"C:\\b.png"));
  Click(IDC_BOX_BROWSE);
  EXPECT_EQ(box.GetImagePath(), u"C:\\b.png");
  EXPECT_EQ(Packed(), 0xFFFFFFFFu);
}

TEST_F(LayoutPage, APathLongerThanTheBoxKeepsIsRefusedNotCut) {
  controls.checks[IDC_BOX_IMAGE] = true;
  // "C:\" is 3 characters, so with 256 more this path has 259, the longest one taken; one more
  // makes 260 and is refused whole.
  const std::u16string fits = u"C:\\" + std::u16string(256, u'x');  // 259
  const std::u16string tooLong = fits + u"y";
  choosers.files.push_back(tooLong);
  Click(IDC_BOX_BROWSE);
  // Asked with count, because indexing the map would add an empty text and hide whether the page
  // wrote to the field.
  EXPECT_EQ(controls.texts.count(IDC_BOX_PATH), 0u);
  EXPECT_EQ(box.GetImagePath(), u"");
  choosers.files.push_back(fits);
  Click(IDC_BOX_BROWSE);
  EXPECT_EQ(box.GetImagePath(), fits);
}

TEST_F(LayoutPage, CancelledChoosersChangeNothing) {
  choosers.files.push_back(std::nullopt);
  choosers.colors.push_back(std::nullopt);
  // With "Colour" unchecked a pick wouldn't reach the box anyway; checked, a cancelled pick that
  // was taken as a colour would show up in Packed().
  controls.checks[IDC_BOX_COLOR] = true;
  Click(IDC_BOX_BROWSE);
  Click(IDC_BOX_PICK_COLOR);
  EXPECT_EQ(controls.texts.count(IDC_BOX_PATH), 0u);
  EXPECT_EQ(PageValues().g_boxSwatchColor, 0xFFFFFFu);
  EXPECT_EQ(Packed(), 0x00FFFFFFu);
  EXPECT_EQ(controls.repaints[IDC_BOX_SWATCH], 0);
}

}  // namespace
