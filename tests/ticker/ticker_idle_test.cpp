// The ticker's answer to the frame loop's question whether its frame would
// draw or change anything (Ticker::Idle), against what RenderTicker does.
#include <gtest/gtest.h>

#include <functional>

#include "ticker_rig.h"

using namespace belumira;

namespace {

TEST(TickerIdle, IdleExactlyWhenItsFrameTouchesNothing) {
  struct Case {
    const char* what;
    std::function<void(tickertest::TickerRig&)> make;
    bool idle;
  };
  const Case cases[] = {
      {"nothing on screen, no band colour", [](tickertest::TickerRig&) {}, true},
      {"an opaque band", [](tickertest::TickerRig& r) { r.ticker.SetBoxColor(0xFF0000FFu); }, false},
      {"an opaque band in a box of opacity 0",
       [](tickertest::TickerRig& r) {
         r.ticker.SetBoxColor(0xFF0000FFu);
         r.ticker.Alpha = 0.0f;
       },
       true},
      {"an opaque band of no height",
       [](tickertest::TickerRig& r) {
         r.ticker.SetBoxColor(0xFF0000FFu);
         r.ticker.Padding = 0.0f;
       },
       true},
      {"a text on screen", [](tickertest::TickerRig& r) { ASSERT_TRUE(r.ticker.AddMessage(u"on screen")); }, false},
      {"a font asked for", [](tickertest::TickerRig& r) { r.ticker.SetFont(u"Tahoma", 30, 0, 0); }, false},
      {"a box picture asked for",
       [](tickertest::TickerRig& r) {
         r.gpu->files[u"C:\\box.png"] = gfx::ImageInfo{100, 50, 1, 1, gfx::Format::A8R8G8B8};
         ASSERT_TRUE(r.ticker.SetBoxImage(u"C:\\box.png"));
       },
       false},
      {"the whole two-stage pass", [](tickertest::TickerRig& r) { r.ticker.SetBoxPass(TextBox::BoxPass::Whole); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tickertest::TickerRig rig;
    c.make(rig);
    EXPECT_EQ(rig.ticker.Idle(), c.idle);
    rig.gpu->calls.clear();
    rig.ticker.RenderTicker(0.02f);
    EXPECT_EQ(rig.gpu->calls.empty(), c.idle);
  }
}

TEST(TickerIdle, WithoutDeviceObjectsThereIsNothingToDo) {
  tickertest::TickerRig rig(800, 600, false);
  EXPECT_TRUE(rig.ticker.Idle());
  rig.gpu->calls.clear();
  rig.ticker.RenderTicker(0.02f);
  EXPECT_TRUE(rig.gpu->calls.empty());
}

// A text that has left the box is kept to come round again: the frames go
// on until it is back, and stop only once nothing is kept.
TEST(TickerIdle, AKeptTextIsWorkUntilTheLoopIsEmptied) {
  tickertest::TickerRig rig;
  rig.ticker.SetSpeed(4000.0f);
  ASSERT_TRUE(rig.ticker.AddMessage(u"round"));
  for (int i = 0; i < 100 && !rig.ticker.Items().empty(); ++i) rig.ticker.RenderTicker(0.02f);
  ASSERT_TRUE(rig.ticker.Items().empty());
  ASSERT_EQ(rig.ticker.BackItems().size(), 1u);
  EXPECT_FALSE(rig.ticker.Idle());
  rig.ticker.RenderTicker(0.02f);
  EXPECT_EQ(rig.ticker.Items().size(), 1u);  // back on screen
  rig.ticker.ClearMessages();
  EXPECT_TRUE(rig.ticker.Idle());
}

}  // namespace
