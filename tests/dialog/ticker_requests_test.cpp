#include "dialog/ticker_requests.h"

#include <gtest/gtest.h>

#include <thread>

#include "ticker/ticker_rig.h"

using namespace belumira;

namespace {

TEST(TickerRequests, TakenInOrderOnTheDrawingThread) {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests;
  requests.Send(u"first");
  requests.Clear();
  requests.Send(u"second");
  requests.Send(u"");  // nothing to send
  EXPECT_EQ(requests.Waiting(), 3u);
  requests.Take(rig.ticker);
  EXPECT_EQ(requests.Waiting(), 0u);
  const auto items = rig.ticker.Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::u16string(items.front().text), u"second");
}

TEST(TickerRequests, ARefusedTextIsNotKept) {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests;
  requests.Send(u"one");
  requests.Send(u"two");  // the first still blocks the entry edge
  requests.Take(rig.ticker);
  EXPECT_EQ(rig.ticker.Items().size(), 1u);
  for (int i = 0; i < 2000; ++i) rig.ticker.RenderTicker(0.05f);
  requests.Take(rig.ticker);
  for (const auto& item : rig.ticker.Items()) EXPECT_NE(std::u16string(item.text), u"two");
}

// A font chosen just before Send is made at the frame's end: the text and
// what follows it wait for that, then show measured with the new font.
TEST(TickerRequests, ATextWaitsWhileTheFontIsMade) {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests;
  rig.ticker.SetFont(u"Tahoma", 48, 1, 0);
  requests.Send(u"WWWW");
  requests.Clear();
  requests.Send(u"after the clear");
  requests.Take(rig.ticker);
  EXPECT_EQ(requests.Waiting(), 3u);
  EXPECT_TRUE(rig.ticker.Items().empty());
  rig.ticker.RenderTicker(0.0f);  // makes the font
  requests.Take(rig.ticker);
  EXPECT_EQ(requests.Waiting(), 0u);
  const auto items = rig.ticker.Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::u16string(items.front().text), u"after the clear");
  EXPECT_EQ(items.front().height, 128);  // the 48-point line
}

// Closed (the plug-in object before its first start), Send and Clear are
// dropped, not kept for later.
TEST(TickerRequests, ClosedRequestsAreDroppedUntilOpened) {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests(belumira::TickerRequests::Gate::kClosed);
  requests.Send(u"too early");
  requests.Clear();
  EXPECT_EQ(requests.Waiting(), 0u);
  requests.Open();
  requests.Send(u"in time");
  EXPECT_EQ(requests.Waiting(), 1u);
  requests.Take(rig.ticker);
  const auto items = rig.ticker.Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::u16string(items.front().text), u"in time");
}

TEST(TickerRequests, TheOldestGoWhenTooManyWait) {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests;
  for (std::size_t i = 0; i < belumira::TickerRequests::kMaxWaiting + 5; ++i) requests.Send(u"t");
  EXPECT_EQ(requests.Waiting(), belumira::TickerRequests::kMaxWaiting);
}

// The dialog's thread and the drawing thread at once (ThreadSanitizer).
TEST(TickerRequests, SendFromAnotherThreadWhileDrawing) {
  tickertest::TickerRig rig;
  belumira::TickerRequests requests;
  std::thread dialog([&] {
    for (int i = 0; i < 200; ++i) {
      requests.Send(u"from the dialog");
      if (i % 50 == 0) requests.Clear();
    }
  });
  for (int i = 0; i < 200; ++i) {
    requests.Take(rig.ticker);
    rig.ticker.RenderTicker(0.016f);
  }
  dialog.join();
  requests.Take(rig.ticker);
  EXPECT_EQ(requests.Waiting(), 0u);
  EXPECT_LE(rig.ticker.Items().size(), 200u);
}

}  // namespace
