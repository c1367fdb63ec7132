// The settings window's thread sends, clears and changes the font while the
// drawing thread renders: the lists and motion change under the one lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ticker_rig.h"

using namespace belumira;

namespace {

TEST(TickerThreads, SendClearAndSettingsFromAnotherThreadWhileRendering) {
  tickertest::TickerRig rig;
  rig.gpu->recording = false;
  rig.ticker.SetSpeed(5000.0f);
  std::atomic<bool> stop{false};
  std::thread settings([&] {
    for (int i = 0; i < 2000; ++i) {
      rig.ticker.AddMessage(u"from the page");
      if (i % 50 == 0) rig.ticker.ClearMessages();
      if (i % 70 == 0) rig.ticker.ToggleReverse();
      if (i % 90 == 0) rig.ticker.SetFont(u"Tahoma", 20 + i % 7, 0, 0);
      if (i % 110 == 0) rig.ticker.SetBoxImage(u"");
      rig.ticker.SetSpeed(static_cast<float>(4000 + i % 1000));
    }
    stop = true;
  });
  int frames = 0;
  while (!stop || frames < 100) {
    rig.ticker.AddMessage(u"from the pipe");
    rig.ticker.RenderTicker(0.016f);
    ++frames;
  }
  settings.join();
  rig.ticker.RenderTicker(0.016f);
  EXPECT_LE(rig.ticker.BackItems().size(), 10u);
  EXPECT_GE(rig.ticker.MotionSpeed(), 4000.0f);
  EXPECT_EQ(rig.ticker.GetFontName(), u"Tahoma");
}

}  // namespace
