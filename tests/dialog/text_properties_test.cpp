#include "dialog/text_properties_logic.h"

#include <gtest/gtest.h>

#include "dialog/page_fixture.h"
#include "dialog/resource_ids.h"
#include "ticker/ticker_rig.h"

using namespace belumira;

namespace {
using belumira::TextPropertiesLogic;

struct TextPage : dialogtest::PageFixture<TextPropertiesLogic> {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests;
  TextPropertiesLogic page{rig.ticker, requests};

  TextPage() {
    belumira::g_loopLastEcho = 0;
    controls.onChange[IDC_TEXT_LOOP_LAST] = [this] { page.OnLoopLastChanged(controls); };
  }
  TextPropertiesLogic& Page() override { return page; }
  void Type(const std::u16string& text) { controls.SetText(IDC_TEXT_LOOP_LAST, text); }
};

TEST_F(TextPage, RefreshShowsTheSettings) {
  rig.ticker.TextSpeed = 37.9f;
  rig.ticker.TextAlpha = 0.29f;
  rig.ticker.StrictScroll = 1;
  page.OnSetActive(controls);
  EXPECT_EQ(controls.ranges[IDC_TEXT_SPEED], std::make_pair(0, 100));
  EXPECT_EQ(controls.ranges[IDC_TEXT_ALPHA], std::make_pair(0, 100));
  EXPECT_EQ(controls.positions[IDC_TEXT_SPEED], 37);
  EXPECT_EQ(controls.positions[IDC_TEXT_ALPHA], 28);
  EXPECT_EQ(controls.texts[IDC_TEXT_LOOP_LAST], u"10");
  EXPECT_TRUE(controls.checks[IDC_TEXT_STRICT]);
  EXPECT_FALSE(controls.checks[IDC_TEXT_VERTICAL]);
  EXPECT_TRUE(controls.enabledState[IDC_TEXT_LOOP_LAST]);
}

TEST_F(TextPage, ReverseShowsCheckedForLeftToRightAndUpToDown) {
  const std::pair<std::int32_t, bool> cases[] = {{0, true}, {1, false}, {2, false}, {3, true}};
  for (const auto& [direction, checked] : cases) {
    rig.ticker.TextDirection = direction;
    page.Refresh(controls);
    EXPECT_EQ(controls.checks[IDC_TEXT_REVERSE], checked) << direction;
  }
}

TEST_F(TextPage, LoopLastKeepsZeroToTwentyAndSelectsIt) {
  struct Case {
    std::u16string typed, shown;
    std::int32_t count;
  };
  const Case cases[] = {{u"7", u"7", 7}, {u"25", u"0", 0}, {u"", u"0", 0}, {u"20", u"20", 20},
                        {u"12x", u"12", 12}, {u"99999999999999999999", u"0", 0}};
  for (const Case& c : cases) {
    rig.ticker.BackMessages = 5;
    controls.selectedAll.clear();
    const int writesBefore = controls.textWrites[IDC_TEXT_LOOP_LAST];
    Type(c.typed);
    EXPECT_EQ(rig.ticker.BackMessages, c.count);
    EXPECT_EQ(controls.texts[IDC_TEXT_LOOP_LAST], c.shown);
    // The user's write and the page's one echo, which is ignored.
    EXPECT_EQ(controls.textWrites[IDC_TEXT_LOOP_LAST] - writesBefore, 2);
    EXPECT_EQ(controls.selectedAll, std::vector<int>{IDC_TEXT_LOOP_LAST});
    EXPECT_EQ(belumira::g_loopLastEcho, 0);
  }
}

TEST_F(TextPage, ACountAboveTwentyBecomesZeroAtTheNextRefresh) {
  rig.ticker.BackMessages = 33;  // from a template
  page.Refresh(controls);
  EXPECT_EQ(rig.ticker.BackMessages, 0);
  EXPECT_EQ(controls.texts[IDC_TEXT_LOOP_LAST], u"0");
}

TEST_F(TextPage, LoopLastDisabledWhileTheFlagIsClear) {
  page.SetLoopLastEnabled(false);
  page.OnSetActive(controls);
  EXPECT_FALSE(controls.enabledState[IDC_TEXT_LOOP_LAST]);
  page.SetLoopLastEnabled(true);
  page.OnSetActive(controls);
  EXPECT_TRUE(controls.enabledState[IDC_TEXT_LOOP_LAST]);
}

TEST_F(TextPage, TrackbarsWriteSpeedAndAlpha) {
  ASSERT_TRUE(rig.SendWhenFree(u"moving", 0.016f));
  controls.Move(IDC_TEXT_SPEED, 37);
  page.OnTrackbar(controls, IDC_TEXT_SPEED);
  EXPECT_EQ(rig.ticker.TextSpeed, 37.0f);
  EXPECT_EQ(rig.ticker.MotionSpeed(), 37.0f);  // the running text at once
  controls.Move(IDC_TEXT_ALPHA, 45);
  page.OnTrackbar(controls, IDC_TEXT_ALPHA);
  EXPECT_EQ(rig.ticker.TextAlpha, 0.45f);
}

TEST_F(TextPage, FontChooserStartsFromTheTickerAndCutsTheSize) {
  choosers.fonts.push_back(belumira::FontChoice{u"Courier New", 0, 135, true, false});
  Click(IDC_TEXT_FONT);
  EXPECT_EQ(choosers.fontInitial.face, u"Arial");
  EXPECT_EQ(choosers.fontInitial.height, -27);  // 20 pt at 96 dpi
  EXPECT_FALSE(choosers.fontInitial.bold);
  EXPECT_EQ(rig.ticker.FontSize, 13);
  EXPECT_EQ(rig.ticker.FontBold, 1);
  EXPECT_EQ(rig.ticker.FontItalic, 0);
  EXPECT_EQ(rig.ticker.GetFontName(), u"Courier New");
  EXPECT_TRUE(rig.ticker.FontDirty());
}

TEST_F(TextPage, CancelledChoosersChangeNothing) {
  choosers.fonts.push_back(std::nullopt);
  choosers.colors.push_back(std::nullopt);
  Click(IDC_TEXT_FONT);
  Click(IDC_TEXT_COLOR);
  EXPECT_EQ(rig.ticker.FontSize, 20);
  EXPECT_EQ(rig.ticker.GetFontName(), u"Arial");
  EXPECT_EQ(rig.ticker.TextColor().r, 1.0f);
  EXPECT_EQ(rig.ticker.TextColor().g, 0.0f);
  EXPECT_EQ(choosers.unanswered, 0);
}

TEST_F(TextPage, ColourChooserStartsBlackAndSetsTheTextColour) {
  choosers.colors.push_back(0x00996633u);
  Click(IDC_TEXT_COLOR);
  EXPECT_EQ(choosers.colorInitial, 0u);
  EXPECT_FLOAT_EQ(rig.ticker.TextColor().r, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(rig.ticker.TextColor().g, 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(rig.ticker.TextColor().b, 0x99 / 255.0f);
  EXPECT_EQ(rig.ticker.TextColor().a, 1.0f);
}

TEST_F(TextPage, SendAndClearWaitForTheDrawingThread) {
  Click(IDC_TEXT_SEND);  // empty test field
  EXPECT_EQ(requests.Waiting(), 0u);
  controls.texts[IDC_TEXT_MESSAGE] = u"Test text";
  Click(IDC_TEXT_SEND);
  EXPECT_EQ(requests.Waiting(), 1u);
  EXPECT_TRUE(rig.ticker.Items().empty());  // nothing on this thread
  requests.Take(rig.ticker);
  ASSERT_EQ(rig.ticker.Items().size(), 1u);
  EXPECT_EQ(std::u16string(rig.ticker.Items().front().text), u"Test text");
  Click(IDC_TEXT_CLEAR);
  EXPECT_EQ(rig.ticker.Items().size(), 1u);
  requests.Take(rig.ticker);
  EXPECT_TRUE(rig.ticker.Items().empty());
}

TEST_F(TextPage, CheckBoxes) {
  rig.ticker.TextDirection = 1;
  Click(IDC_TEXT_REVERSE);
  EXPECT_EQ(rig.ticker.TextDirection, 0);
  controls.Toggle(IDC_TEXT_STRICT);
  Click(IDC_TEXT_STRICT);
  EXPECT_EQ(rig.ticker.StrictScroll, 1);
  controls.Toggle(IDC_TEXT_STRICT);
  Click(IDC_TEXT_STRICT);
  EXPECT_EQ(rig.ticker.StrictScroll, 0);
  controls.Toggle(IDC_TEXT_VERTICAL);
  Click(IDC_TEXT_VERTICAL);
  EXPECT_EQ(rig.ticker.VerticalScroll, 1);
}

}  // namespace
