/*
 * Runs the text page's logic on a real ticker, fake controls and choosers, and a queue of
 * requests. Speed, alpha, font, colour and the check boxes go straight to the ticker, while
 * sending and clearing go into the queue until Take is called. The loop count has a path of its
 * own: OnLoopLastChanged runs while the user types, and OnLoopLastCommitted ends the entry, clamps
 * it and writes the field anew. Refresh and OnSetActive bring the ticker's settings back to the
 * controls.
 */
#include "dialog/text_properties_logic.h"

#include <gtest/gtest.h>

#include "dialog/page_arithmetic.h"
#include "dialog/page_fixture.h"
#include "dialog/resource_ids.h"
#include "ticker/ticker_rig.h"

using namespace belumira;

namespace {
using belumira::TextPropertiesLogic;

// The rig and the requests stand before page because page is built on references to them.
struct TextPage : dialogtest::PageFixture<TextPropertiesLogic> {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests;
  TextPropertiesLogic page{rig.ticker, requests};

  TextPage() {
    // Stands in for the edit field's change notice. Type goes through SetText to set it off; a
    // test that writes controls.texts directly changes the field without the page hearing of it.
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
  // The speed is shown as it is, cut from 37.9 to 37, while the alpha is multiplied by 100 first:
  // 0.29f lies just below 0.29 and gives 28.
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

// Typed key by key, then the focus leaves the field (or Enter): a count
// outside 0..20 is clamped, and the field shows the count in force.
TEST_F(TextPage, LoopLastTakesTheWholeCountClampedAndShowsIt) {
  struct Case {
    std::u16string typed, shown;
    std::int32_t count;
  };
  // An empty field counts as 0, but text without a leading number leaves the count in force, here
  // the 5 set below. The row of twenty nines is too large even for 64 bits and must still end as
  // 20, not wrap round.
  const Case cases[] = {{u"7", u"7", 7},
                        {u"15", u"15", 15},
                        {u"25", u"20", 20},
                        {u"", u"0", 0},
                        {u"20", u"20", 20},
                        {u"12x", u"12", 12},
                        {u"99999999999999999999", u"20", 20},
                        {u"abc", u"5", 5}};
  for (const Case& c : cases) {
    rig.ticker.BackMessages = 5;
    // Emptied behind the page's back, so the 5 isn't replaced before the first key; for the empty
    // case the commit alone then makes the 0.
    controls.texts[IDC_TEXT_LOOP_LAST].clear();
    for (std::size_t n = 1; n <= c.typed.size(); ++n) {
      Type(c.typed.substr(0, n));
      // While typing the field keeps what was typed.
      EXPECT_EQ(controls.texts[IDC_TEXT_LOOP_LAST], c.typed.substr(0, n));
    }
    // Cleared so that the check below sees just the selection the commit makes.
    controls.selectedAll.clear();
    page.OnLoopLastCommitted(controls);
    EXPECT_EQ(rig.ticker.BackMessages, c.count) << std::string(c.typed.begin(), c.typed.end());
    EXPECT_EQ(controls.texts[IDC_TEXT_LOOP_LAST], c.shown);
    EXPECT_EQ(controls.selectedAll, std::vector<int>{IDC_TEXT_LOOP_LAST});
    // The echo value lives in PageValues(), outside the page, and must be back at 0 when a commit
    // is done, even though the commit wrote to the field itself.
    EXPECT_EQ(PageValues().g_loopLastEcho, 0);
  }
}

// "15" typed: "1" is a count already and is taken, "15" replaces it (the
// page once wrote "1" back selected, so the "5" replaced it and 5 it was).
TEST_F(TextPage, LoopLastTypedKeyByKeyIsTakenWhenWhole) {
  rig.ticker.BackMessages = 0;
  Type(u"1");
  EXPECT_EQ(rig.ticker.BackMessages, 1);
  EXPECT_TRUE(controls.selectedAll.empty());
  Type(u"15");
  EXPECT_EQ(rig.ticker.BackMessages, 15);
  Type(u"153");  // not a count yet: the one in force stays until the entry ends
  EXPECT_EQ(rig.ticker.BackMessages, 15);
  // The commit goes by the 153 still in the field, not by the 15 in force, and clamps it to 20.
  page.OnLoopLastCommitted(controls);
  EXPECT_EQ(rig.ticker.BackMessages, 20);
  EXPECT_EQ(controls.texts[IDC_TEXT_LOOP_LAST], u"20");
}

// Refresh corrects the ticker too, not just the field: 33 becomes 20 and -4 becomes 0 in both.
TEST_F(TextPage, ACountAboveTwentyIsClampedAtTheNextRefresh) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{33, 20}, {-4, 0}, {12, 12}};
  for (const auto& [fromTemplate, shown] : cases) {
    rig.ticker.BackMessages = fromTemplate;
    page.Refresh(controls);
    EXPECT_EQ(rig.ticker.BackMessages, shown);
    EXPECT_EQ(controls.texts[IDC_TEXT_LOOP_LAST], DecimalText(shown));
  }
}

TEST_F(TextPage, LoopLastDisabledWhileTheFlagIsClearAndSaysWhy) {
  // The flag is set without any controls at hand, so the field and its tooltip follow at the next
  // OnSetActive.
  page.SetLoopLastEnabled(false);
  page.OnSetActive(controls);
  EXPECT_FALSE(controls.enabledState[IDC_TEXT_LOOP_LAST]);
  EXPECT_EQ(controls.tooltips[IDC_TEXT_LOOP_LAST], LoopLastTooltip(false));
  EXPECT_NE(controls.tooltips[IDC_TEXT_LOOP_LAST].find(u"effect has started"), std::u16string::npos);
  page.SetLoopLastEnabled(true);
  page.OnSetActive(controls);
  EXPECT_TRUE(controls.enabledState[IDC_TEXT_LOOP_LAST]);
  EXPECT_EQ(controls.tooltips[IDC_TEXT_LOOP_LAST], LoopLastTooltip(true));
}

TEST_F(TextPage, TrackbarsWriteSpeedAndAlpha) {
  // A text has to be running first, so that MotionSpeed() can show the new speed reaching it and
  // not just the setting.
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
  // The chooser gives its size in tenths of a point: 135 is 13.5 pt, which the ticker keeps as 13.
  choosers.fonts.push_back(belumira::FontChoice{u"Courier New", 0, 135, true, false});
  Click(IDC_TEXT_FONT);
  EXPECT_EQ(choosers.fontInitial.face, u"Arial");
  // 20 pt * 96 / 72 is 26.67, rounded to 27; the minus sign is the Windows way to ask for
  // character height rather than cell height.
  EXPECT_EQ(choosers.fontInitial.height, -27);  // 20 pt at 96 dpi
  EXPECT_FALSE(choosers.fontInitial.bold);
  EXPECT_EQ(rig.ticker.FontSize, 13);
  EXPECT_EQ(rig.ticker.FontBold, 1);
  EXPECT_EQ(rig.ticker.FontItalic, 0);
  EXPECT_EQ(rig.ticker.GetFontName(), u"Courier New");
  EXPECT_TRUE(rig.ticker.FontDirty());
}

TEST_F(TextPage, CancelledChoosersChangeNothing) {
  // An empty answer is what a cancelled chooser gives; the font and the colour must then stay as
  // the ticker had them.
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
  // Red is in the lowest byte of a picked colour, so 0x33 is red and 0x99 blue; the top byte is 0,
  // yet the text colour ends with full alpha.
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
  // Take does the drawing thread's part: it carries the waiting requests out on the ticker. Until
  // then a click on Send or Clear leaves Items() as it was.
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
  // Reverse needs no toggle of the fake first: the page turns the ticker's own direction round, 1
  // to 0. The two boxes below are read from their check state, so there the toggle must come
  // before the click.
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
