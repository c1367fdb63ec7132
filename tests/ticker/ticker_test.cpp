// Scheduling: entry, measuring, the cut, placement, removal, looping and the
// change of axis, on the recording fake device.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ticker_rig.h"

using namespace belumira;

namespace {

using tickertest::Repeat;
using tickertest::TickerRig;

// Copies the texts in list order, so a comparison with the result checks the order of the messages
// as well as their content.
std::vector<std::u16string> Texts(const std::list<TickerItem>& items) {
  std::vector<std::u16string> out;
  for (const auto& i : items) out.emplace_back(i.text);
  return out;
}

TEST(Ticker, ConstructionDefaults) {
  Ticker t([] { return 96; });
  EXPECT_EQ(t.TextSpeed, 20.0f);
  EXPECT_EQ(t.BackMessages, 10);
  EXPECT_EQ(t.TextDirection, 1);
  EXPECT_EQ(t.FontSize, 20);
  EXPECT_EQ(t.GetFontName(), u"Arial");
  EXPECT_TRUE(t.FontDirty());
  EXPECT_EQ(t.MotionSpeed(), -1.0f) << "no motion before the device";
  EXPECT_EQ(t.TextColor().r, 1.0f);
  EXPECT_EQ(t.TextColor().g, 0.0f);
  // The default box is fully transparent but its colour is white. Alpha alone would not show that,
  // so the packed value is compared too.
  EXPECT_EQ(t.BoxColor().a, 0.0f);
  EXPECT_EQ(t.BoxColor().ToArgb(), 0x00FFFFFFu);
  EXPECT_EQ(t.Width, 1.0f);
  EXPECT_EQ(t.Padding, 1.0f);
  EXPECT_FALSE(t.AddMessage(u"before any device")) << "no font yet";
}

TEST(Ticker, NoMessageEntersBeforeTheFirstFrameAfterDeviceInit) {
  // With false as the last argument the rig leaves the device objects to the test, which creates
  // them by hand below to stand between that step and the first frame.
  TickerRig rig(800, 600, false);
  rig.textSprite = rig.device.CreateSprite();
  rig.ticker.CreateDeviceObjects(rig.device, rig.textSprite.get());
  EXPECT_FALSE(rig.ticker.AddMessage(u"hello"));
  // A frame of zero length is enough: entry waits for a rendered frame, not for time to pass.
  rig.ticker.RenderTicker(0.0f);
  EXPECT_TRUE(rig.ticker.AddMessage(u"hello"));
}

TEST(Ticker, AcceptedMessageIsMeasuredAndPlacedAtTheRightEdgeCentred) {
  TickerRig rig;
  ASSERT_TRUE(rig.ticker.AddMessage(u"Hello world"));  // 11 units x 10 px, font -54
  const auto items = rig.ticker.Items();
  ASSERT_EQ(items.size(), 1u);
  const TickerItem& item = items.front();
  EXPECT_EQ(item.width, 110);
  EXPECT_EQ(item.height, 54);
  EXPECT_EQ(item.X(), 800.0f);
  // Centred across the motion: (600 - 54) / 2 puts the top at 273.
  EXPECT_EQ(item.Y(), (600.0f - 54.0f) * 0.5f);
  EXPECT_EQ(std::u16string(item.text), u"Hello world");
}

TEST(Ticker, EntryWaitsForTheGapBehindTheLastMessage) {
  TickerRig rig;
  rig.ticker.SetSpeed(100.0f);
  ASSERT_TRUE(rig.ticker.AddMessage(Repeat(u'a', 30).c_str()));  // 300 px
  EXPECT_FALSE(rig.ticker.AddMessage(u"next"));
  // At 100 px a second x goes from 800 to 461, so the message's right end is at 761 and the gap
  // behind it is 39 px, still too small. The next step of 2 px widens it to 41 px and entry opens.
  rig.ticker.RenderTicker(3.39f);
  EXPECT_FALSE(rig.ticker.AddMessage(u"next"));
  rig.ticker.RenderTicker(0.02f);  // x now below 460
  EXPECT_TRUE(rig.ticker.AddMessage(u"next"));
  EXPECT_EQ(rig.ticker.Items().size(), 2u);
}

// One row of the cut table. The name becomes part of the test's name, so it must be unique and
// hold nothing but letters, digits and underscores.
struct CutCase {
  const char* name;
  std::u16string sent;
  std::u16string stored;
};

class TextCut : public ::testing::TestWithParam<CutCase> {};

// The stored text is cut to 160 code units, the last three then "...", and
// what is stored is what is measured (the fake font: 10 px a unit).
TEST_P(TextCut, StoresAtMost160UnitsAndMeasuresWhatItDraws) {
  const CutCase c = GetParam();
  TickerRig rig;
  ASSERT_TRUE(rig.ticker.AddMessage(c.sent.c_str()));
  const TickerItem item = rig.ticker.Items().front();
  EXPECT_EQ(std::u16string(item.text), c.stored);
  // Measuring the text as sent would give 3000 px for the 300 unit case. The stored 160 units give
  // 1600.
  EXPECT_EQ(item.width, static_cast<std::int32_t>(c.stored.size() * 10));
  for (std::size_t i = 0; i < c.stored.size(); ++i) {
    const char16_t u = c.stored[i];
    // A high surrogate must be followed by its low half. The size check comes first because it
    // ends the test before the next unit is read past the end.
    if (u >= 0xD800 && u <= 0xDBFF) {
      ASSERT_LT(i + 1, c.stored.size());
      EXPECT_TRUE(c.stored[i + 1] >= 0xDC00 && c.stored[i + 1] <= 0xDFFF) << "a lone high surrogate at " << i;
    }
  }
}

const std::u16string kSmile = u"\U0001F600";  // two code units

// A text of exactly 160 units is already cut, while 159 stay whole. With 156 units in front, the
// pair takes indexes 156 and 157, so keeping 157 units would leave half of it; both halves go and
// 159 units are stored. With 155 in front, the pair ends at index 156 and fits, giving 155 + 2 + 3
// = 160.
INSTANTIATE_TEST_SUITE_P(Lengths, TextCut,
                         ::testing::Values(CutCase{"159", Repeat(u'x', 159), Repeat(u'x', 159)},
                                           CutCase{"160", Repeat(u'x', 160), Repeat(u'x', 157) + u"..."},
                                           CutCase{"300", Repeat(u'x', 300), Repeat(u'x', 157) + u"..."},
                                           // The pair would be split at the dots: it goes whole.
                                           CutCase{"PairAcrossTheCut", Repeat(u'x', 156) + kSmile + Repeat(u'y', 10),
                                                   Repeat(u'x', 156) + u"..."},
                                           CutCase{"PairBeforeTheCut", Repeat(u'x', 155) + kSmile + Repeat(u'y', 10),
                                                   Repeat(u'x', 155) + kSmile + u"..."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ticker, RemoveMessagesMatchesTheStoredTextExactly) {
  TickerRig rig;
  // At this speed a frame of 0.1 s moves a message 10000 px, far more than the 800 px box, so one
  // frame takes it off the screen.
  rig.ticker.SetSpeed(100000.0f);
  const std::u16string longText = Repeat(u'L', 200);
  ASSERT_TRUE(rig.SendWhenFree(u"Keep", 0.1f));
  ASSERT_TRUE(rig.SendWhenFree(u"gone", 0.1f));
  ASSERT_TRUE(rig.SendWhenFree(longText, 0.1f));
  rig.ticker.RenderTicker(0.1f);  // the last one leaves too: all three kept
  // Stopping the motion holds the next message on screen, so the removal below has a match in each
  // list.
  rig.ticker.SetSpeed(0.0f);
  ASSERT_TRUE(rig.SendWhenFree(u"gone", 0.1f));  // and one on screen

  rig.ticker.RemoveMessages(u"keep");           // case differs: nothing
  rig.ticker.RemoveMessages(longText.c_str());  // as sent, not as stored: nothing
  // The two lists are counted together: three texts were kept and one was sent after them, and
  // neither call may take any of these away.
  EXPECT_EQ(rig.ticker.Items().size() + rig.ticker.BackItems().size(), 4u);

  rig.ticker.RemoveMessages(u"gone");  // kept and on screen
  // The 200 letters were stored as 157 and three dots, so this is the form that matches.
  rig.ticker.RemoveMessages((Repeat(u'L', 157) + u"...").c_str());
  EXPECT_TRUE(rig.ticker.Items().empty());
  EXPECT_EQ(Texts(rig.ticker.BackItems()), std::vector<std::u16string>{u"Keep"});
}

TEST(Ticker, ClearMessagesEmptiesBothLists) {
  TickerRig rig;
  rig.ticker.SetSpeed(100000.0f);
  ASSERT_TRUE(rig.SendWhenFree(u"one", 0.1f));
  rig.ticker.RenderTicker(0.1f);
  // Frames of zero length move nothing, so this message stays on screen while the first is kept.
  ASSERT_TRUE(rig.SendWhenFree(u"two", 0.0f));
  // Without a kept message here, the check for an empty kept list after the clear would prove
  // nothing.
  ASSERT_FALSE(rig.ticker.BackItems().empty());
  rig.ticker.ClearMessages();
  EXPECT_TRUE(rig.ticker.Items().empty());
  EXPECT_TRUE(rig.ticker.BackItems().empty());
}

// Sends the ten texts m0..m9, one a frame, each leaving in the frame after it
// entered, so all ten end in the kept list.
void KeepTen(TickerRig& rig) {
  rig.ticker.SetSpeed(100000.0f);
  for (int i = 0; i < 10; ++i) {
    std::u16string text = u"m";
    // Adding to the digit zero gives one character, which holds for indexes 0 to 9.
    text.push_back(static_cast<char16_t>(u'0' + i));
    ASSERT_TRUE(rig.ticker.AddMessage(text.c_str())) << i;
    rig.ticker.RenderTicker(0.1f);
  }
  // ASSERT macros return from the function they stand in, so this helper must return void, and a
  // failure ends the helper but not the test that called it. The loop stops with the kept list
  // just full: under the loose rule the next frame lets the oldest text back in, so callers change
  // their settings before they render again.
  ASSERT_TRUE(rig.ticker.Items().empty());
  ASSERT_EQ(rig.ticker.BackItems().size(), 10u);
}

TEST(Ticker, WithBackMessagesZeroNothingLoops) {
  TickerRig rig;
  rig.ticker.BackMessages = 0;
  rig.ticker.SetSpeed(100000.0f);
  ASSERT_TRUE(rig.ticker.AddMessage(u"once"));
  // The first frame carries the message out. The other nine give it the chance to come back, which
  // it must not take.
  for (int i = 0; i < 10; ++i) rig.ticker.RenderTicker(0.1f);
  EXPECT_TRUE(rig.ticker.Items().empty());
  EXPECT_TRUE(rig.ticker.BackItems().empty());
}

TEST(Ticker, ThreeKeptMessagesLoopForEver) {
  TickerRig rig;
  rig.ticker.BackMessages = 3;
  // 400 px a second is 20 px a frame, so a 50 px text needs about 43 frames to cross the box and
  // is seen on screen in many frames in a row.
  rig.ticker.SetSpeed(400.0f);
  for (const char16_t* text : {u"alpha", u"beta", u"gamma"}) ASSERT_TRUE(rig.SendWhenFree(text, 0.05f));
  std::map<std::u16string, int> entries;  // how often each text came back on screen
  // Texts already on screen when the loop starts must not count as re-entries.
  std::vector<std::u16string> before = Texts(rig.ticker.Items());
  for (int frame = 0; frame < 2000; ++frame) {  // 100 s
    rig.ticker.RenderTicker(0.05f);
    const auto onScreen = Texts(rig.ticker.Items());
    // After each frame a message is in one list or the other. A sum other than three means one was
    // lost or doubled while moving between them.
    ASSERT_EQ(onScreen.size() + rig.ticker.BackItems().size(), 3u) << "frame " << frame;
    // A text counts when it is on screen now but was not a frame ago, so a long crossing adds one
    // and not one for each frame.
    for (const auto& text : onScreen)
      if (std::find(before.begin(), before.end(), text) == before.end()) ++entries[text];
    before = onScreen;
  }
  // One crossing takes a little over two seconds of the 100, so five is a loose floor that doesn't
  // depend on the exact spacing.
  for (const char16_t* text : {u"alpha", u"beta", u"gamma"}) EXPECT_GE(entries[text], 5) << "re-entries";
}

TEST(Ticker, LoweringBackMessagesDropsTheOldestAtTheNextFrame) {
  TickerRig rig;
  KeepTen(rig);
  rig.ticker.BackMessages = 2;
  // The kept list is trimmed before re-entry is considered. In the other order m0 would come back
  // on screen instead of m8. Zero time keeps m8 from leaving again in the same frame.
  rig.ticker.RenderTicker(0.0f);
  // m8 re-entered, m9 still kept; m0..m7 are gone.
  EXPECT_EQ(Texts(rig.ticker.Items()), std::vector<std::u16string>{u"m8"});
  EXPECT_EQ(Texts(rig.ticker.BackItems()), std::vector<std::u16string>{u"m9"});
}

TEST(Ticker, StrictScrollWithAFullKeptListStopsReEntry) {
  TickerRig rig;
  KeepTen(rig);
  rig.ticker.StrictScroll = 1;
  // Several frames are run because a re-entry could come later than the first one.
  for (int i = 0; i < 5; ++i) rig.ticker.RenderTicker(0.1f);
  EXPECT_TRUE(rig.ticker.Items().empty());
  EXPECT_EQ(rig.ticker.BackItems().size(), 10u);

  // A newly finished message pushes the oldest kept one out.
  ASSERT_TRUE(rig.ticker.AddMessage(u"new"));
  // The new message enters and leaves within this frame, making eleven kept for a limit of ten, so
  // m0 is dropped.
  rig.ticker.RenderTicker(0.1f);
  const auto kept = Texts(rig.ticker.BackItems());
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front(), u"m1");
  EXPECT_EQ(kept.back(), u"new");

  rig.ticker.StrictScroll = 0;  // the loose rule lets the oldest back in
  rig.ticker.RenderTicker(0.0f);
  EXPECT_EQ(Texts(rig.ticker.Items()), std::vector<std::u16string>{u"m1"});
}

TEST(Ticker, SwitchingToVerticalWaitsForAnEmptyBoxThenKeepsTheSense) {
  // The sense of the motion carries over to the other axis: where x was growing y grows, and where
  // x was falling y falls.
  struct Case {
    std::int32_t from, to;
  } cases[] = {{kTextLeftToRight, kTextUpToDown}, {kTextRightToLeft, kTextDownToUp}};
  for (const auto& c : cases) {
    TickerRig rig;
    rig.ticker.SetDirection(c.from);
    rig.ticker.SetSpeed(1000.0f);
    ASSERT_TRUE(rig.ticker.AddMessage(u"horizontal"));
    // With a message on screen the change is only noted. The direction stays as it was until the
    // box is empty.
    rig.ticker.SetVerticalScroll(1);
    EXPECT_TRUE(rig.ticker.DirectionPending());
    // Moving right to left, the 100 px message goes from x 800 to 300 and leaves a gap of 400 px.
    // The refusal below therefore comes from the pending change and not from the entry gap.
    rig.ticker.RenderTicker(0.5f);  // far past the entry zone, still on screen
    ASSERT_EQ(rig.ticker.Items().size(), 1u);
    EXPECT_FALSE(rig.ticker.AddMessage(u"vertical")) << "axis change pending with a message on screen";
    EXPECT_EQ(rig.ticker.TextDirection, c.from);
    ASSERT_TRUE(rig.SendWhenFree(u"vertical", 0.5f));
    EXPECT_EQ(rig.ticker.TextDirection, c.to);
    EXPECT_FALSE(rig.ticker.DirectionPending());
    EXPECT_EQ(rig.ticker.MotionSpeed(), 1000.0f);
    const TickerItem item = rig.ticker.Items().back();
    // Wrapped height (one line here) plus one empty line; at the left edge.
    EXPECT_EQ(item.height, 54 + 54);
    EXPECT_EQ(item.X(), 0.0f);
    // The message starts just outside the box: its top at the lower edge when moving up, or its
    // whole height of 108 px above the top when moving down.
    EXPECT_EQ(item.Y(), c.to == kTextDownToUp ? 600.0f : -108.0f);
  }
}

TEST(Ticker, VerticalMessagesWrapAtTheBoxWidth) {
  TickerRig rig;
  // The box is empty, so the change of axis doesn't hold back the message sent next.
  rig.ticker.SetVerticalScroll(1);
  // 200 units sent, 160 drawn: 1600 px, two lines of 80 units.
  ASSERT_TRUE(rig.ticker.AddMessage(Repeat(u'w', 200).c_str()));
  EXPECT_EQ(rig.ticker.Items().front().height, 2 * 54 + 54);
  rig.ticker.RenderTicker(0.0f);
  ASSERT_FALSE(rig.gpu->textDraws.empty());
  // The format must be word break and nothing else, so an added alignment or clipping flag fails
  // here too.
  EXPECT_EQ(rig.gpu->textDraws.back().format, gfx::dt::kWordBreak);
}

TEST(Ticker, SettingVerticalScrollToTheSameValueChangesNothing) {
  TickerRig rig;
  rig.ticker.SetVerticalScroll(0);
  // A value other than 0 or 1 is ignored, not taken as true.
  rig.ticker.SetVerticalScroll(5);
  EXPECT_FALSE(rig.ticker.DirectionPending());
  EXPECT_EQ(rig.ticker.VerticalScroll, 0);
}

TEST(Ticker, SetDirectionKeepsTheSpeedAndRefusesUnknownCodes) {
  TickerRig rig(1280, 720);
  rig.ticker.SetSpeed(55.0f);
  // With no message on screen the new direction and its motion hold at once, and the area is still
  // the whole viewport.
  rig.ticker.SetDirection(kTextUpToDown);
  EXPECT_EQ(rig.ticker.TextDirection, 3);
  EXPECT_EQ(rig.ticker.MotionSpeed(), 55.0f);
  EXPECT_EQ(rig.ticker.MotionArea(), (gfx::Rect{0, 0, 1280, 720}));
  // The codes run from 0 to 3. These two lie just outside on either side and leave the direction
  // as it was.
  rig.ticker.SetDirection(4);
  rig.ticker.SetDirection(-1);
  EXPECT_EQ(rig.ticker.TextDirection, 3);
  // Reversing stays on the same axis: 3 and 2 swap, and so do 0 and 1.
  rig.ticker.ToggleReverse();
  EXPECT_EQ(rig.ticker.TextDirection, 2);
  rig.ticker.ToggleReverse();
  EXPECT_EQ(rig.ticker.TextDirection, 3);
  rig.ticker.SetDirection(0);
  rig.ticker.ToggleReverse();
  EXPECT_EQ(rig.ticker.TextDirection, 1);
  EXPECT_EQ(rig.ticker.MotionSpeed(), 55.0f);
}

TEST(Ticker, ReverseTakesEffectAtOnceForMessagesOnScreen) {
  TickerRig rig;
  rig.ticker.SetSpeed(100.0f);
  ASSERT_TRUE(rig.ticker.AddMessage(u"turn"));
  rig.ticker.RenderTicker(1.0f);  // x 700
  rig.ticker.ToggleReverse();
  rig.ticker.RenderTicker(0.5f);
  // The message turns where it is: 700 + 100 * 0.5 = 750.
  EXPECT_EQ(rig.ticker.Items().front().X(), 750.0f);
  rig.ticker.RenderTicker(0.6f);  // x 810 > 800: left by the new exit edge
  EXPECT_TRUE(rig.ticker.Items().empty());
}

TEST(Ticker, DeviceReleaseLosesMessagesAndReInitFollowsTheNewSize) {
  TickerRig rig;
  rig.ticker.SetSpeed(100000.0f);
  ASSERT_TRUE(rig.SendWhenFree(u"a", 0.1f));
  rig.ticker.RenderTicker(0.1f);
  // One message is now kept and one is on screen, so the release is tested on both lists.
  ASSERT_TRUE(rig.SendWhenFree(u"b", 0.0f));
  rig.ticker.SetSpeed(33.0f);
  rig.ticker.ReleaseDeviceObjects();
  EXPECT_TRUE(rig.ticker.Items().empty());
  EXPECT_TRUE(rig.ticker.BackItems().empty());
  EXPECT_FALSE(rig.ticker.HasFont());
  // The rig owns this sprite and the ticker was given a plain pointer to it. It has to go before
  // the count of live objects can reach zero.
  rig.textSprite.reset();
  EXPECT_EQ(rig.gpu->liveObjects, 0) << "every texture, surface, sprite and font freed";

  fakes::FakeGraphicsDevice bigger;
  bigger.viewport = gfx::Viewport{0, 0, 1920, 1080, 0.0f, 1.0f};
  auto sprite = bigger.CreateSprite();
  rig.ticker.CreateDeviceObjects(bigger, sprite.get());
  EXPECT_EQ(rig.ticker.MotionArea(), (gfx::Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(rig.ticker.MotionSpeed(), 33.0f);
  // A new device needs its first frame before a message may enter, just as the first device did.
  rig.ticker.RenderTicker(0.0f);
  ASSERT_TRUE(rig.ticker.AddMessage(u"again"));
  EXPECT_EQ(rig.ticker.Items().front().X(), 1920.0f);
  // The second device and its sprite were declared after the rig and are destroyed before it, so
  // the ticker lets go of its objects while they still exist.
  rig.ticker.ReleaseDeviceObjects();
}

// A speed set before the device existed is not lost when the first motion is
// made.
TEST(Ticker, FirstMotionTakesTheSpeedSetBeforeTheDevice) {
  TickerRig rig(800, 600, false);
  rig.ticker.SetSpeed(70.0f);
  rig.Start();
  EXPECT_EQ(rig.ticker.MotionSpeed(), 70.0f);
}

// A font change while a message scrolls: it is measured again in the new
// font (not drawn cut inside its old height), keeps its place along the
// motion and is centred again across it.
TEST(Ticker, AFontChangeMeasuresTheMessagesOnScreenAgainWhereTheyAre) {
  TickerRig rig;
  rig.ticker.SetSpeed(100.0f);
  ASSERT_TRUE(rig.ticker.AddMessage(u"Hello world"));
  rig.ticker.RenderTicker(1.0f);
  const TickerItem before = rig.ticker.Items().front();
  ASSERT_EQ(before.height, 54);
  rig.ticker.SetFont(u"Tahoma", 40, 1, 0);
  rig.ticker.RenderTicker(0.5f);
  // What a message sent in the new font measures.
  TickerRig reference;
  reference.ticker.SetFont(u"Tahoma", 40, 1, 0);
  reference.ticker.RenderTicker(0.0f);
  ASSERT_TRUE(reference.ticker.AddMessage(u"Hello world"));
  const TickerItem fresh = reference.ticker.Items().front();
  // If the new font measured the same as the old, the comparisons below would pass without any new
  // measuring.
  ASSERT_GT(fresh.height, before.height);
  const TickerItem after = rig.ticker.Items().front();
  EXPECT_EQ(after.height, fresh.height);
  EXPECT_EQ(after.width, fresh.width);
  // Half a second at 100 px a second takes x from 700 to 650; the change of width must not shift
  // it.
  EXPECT_FLOAT_EQ(after.X(), before.X() - 50.0f);
  EXPECT_FLOAT_EQ(after.Y(), (600.0f - static_cast<float>(fresh.height)) * 0.5f);
}

}  // namespace
