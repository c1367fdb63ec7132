// The dispatcher's pipe connection: kept while requests flow, given back
// when they stop, and made again when the plug-in has ended it; every
// request in order, once; a stop bounded when the plug-in takes nothing.
#include "tools/web/screen_dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "fakes/fake_plugin_pipe.h"
#include "web/stuck_pipe.h"

namespace belumira {
namespace {

using webtest::StuckClient;
using webtest::StuckPipe;

ScreenCommand Text(const std::string& t) {
  ScreenCommand c;
  c.kind = ScreenCommand::Kind::Text;
  c.text = t;
  return c;
}

bool WaitDelivered(ScreenDispatcher& d, std::uint64_t n, int ms = 10000) {
  for (int i = 0; i < ms / 2; ++i) {
    if (d.Current().delivered >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return d.Current().delivered >= n;
}

// Texts arriving one at a time (each sent before the next comes) share one
// connection and one key block; each used to open its own.
TEST(ScreenDispatcherTest, TextsFlowOverOneConnection) {
  fakes::FakePluginPipe plugin;
  ScreenDispatcher d([&plugin] { return plugin.NewClient(); }, RandomBytes, 20);
  for (int i = 0; i < 100; ++i) {
    d.Post(Text("text " + std::to_string(i)));
    ASSERT_TRUE(WaitDelivered(d, static_cast<std::uint64_t>(i + 1))) << i;
  }
  ASSERT_TRUE(plugin.WaitForEvents(100, 10000));
  EXPECT_EQ(plugin.Connections(), 1);
  const auto events = plugin.Events();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(events[static_cast<std::size_t>(i)].text, "text " + std::to_string(i));
  EXPECT_EQ(plugin.Faults(), 0);
}

// The plug-in ended the kept connection (its idle time-out): the next
// write fails whole, and the text goes once over a new connection.
TEST(ScreenDispatcherTest, ConnectsAgainWhenThePluginEndedIt) {
  fakes::FakePluginPipe plugin;
  ScreenDispatcher d([&plugin] { return plugin.NewClient(); }, RandomBytes, 20);
  d.Post(Text("first"));
  ASSERT_TRUE(WaitDelivered(d, 1));
  plugin.BreakAfterWrites(0);
  d.Post(Text("second"));
  ASSERT_TRUE(WaitDelivered(d, 2));
  ASSERT_TRUE(plugin.WaitForEvents(2, 10000));
  const auto events = plugin.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].text, "second");
  EXPECT_EQ(plugin.Connections(), 2);
  EXPECT_EQ(d.Current().lastError, "");
  EXPECT_EQ(plugin.Faults(), 0);
}

// A connection that fails on its first write right after it was made is a
// real failure: the text waits for the retry and is not sent twice.
TEST(ScreenDispatcherTest, AFreshConnectionFailingWaitsForTheRetry) {
  fakes::FakePluginPipe plugin;
  plugin.BreakAfterWrites(1);  // the key block goes, the text does not
  ScreenDispatcher d([&plugin] { return plugin.NewClient(); }, RandomBytes, 20);
  d.Post(Text("only once"));
  ASSERT_TRUE(WaitDelivered(d, 1));
  ASSERT_TRUE(plugin.WaitForEvents(1, 10000));
  EXPECT_EQ(plugin.Events().size(), 1u);
  EXPECT_EQ(plugin.Connections(), 2);
}

// Quiet for kKeepMs: the connection is given back, so another sender gets
// the plug-in's instance.
TEST(ScreenDispatcherTest, GivesTheConnectionBackWhenQuiet) {
  fakes::FakePluginPipe plugin;
  ScreenDispatcher d([&plugin] { return plugin.NewClient(); }, RandomBytes, 20);
  d.Post(Text("one"));
  ASSERT_TRUE(WaitDelivered(d, 1));
  auto other = plugin.NewClient();
  EXPECT_EQ(other->Open(0), PipeClient::OpenResult::Busy);
  bool free = false;
  for (int i = 0; i < 400 && !free; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto probe = plugin.NewClient();
    free = probe->Open(0) == PipeClient::OpenResult::Connected;
  }
  EXPECT_TRUE(free);
}

// Posters at once, a connection the plug-in breaks, a plug-in that comes
// late: every text arrives once, each poster's in the order it posted.
TEST(ScreenDispatcherTest, EveryRequestGoesOnceAndInOrder) {
  struct Case {
    const char* name;
    int posters;
    int breakAfter;  // writes until the plug-in breaks the connection; -1 never
    bool late;       // the pipe is not there at first
  };
  const Case cases[] = {
      {"one poster", 1, -1, false},
      {"three posters", 3, -1, false},
      {"broken after the key block and three", 3, 4, false},
      {"broken at the key block", 2, 0, false},
      {"plug-in comes late", 2, -1, true},
  };
  constexpr int kEach = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakePluginPipe plugin;
    if (c.breakAfter >= 0) plugin.BreakAfterWrites(c.breakAfter);
    if (c.late) plugin.SetPresent(false);
    ScreenDispatcher d([&plugin] { return plugin.NewClient(); }, RandomBytes, 20);
    std::vector<std::thread> posters;
    for (int p = 0; p < c.posters; ++p)
      posters.emplace_back([&d, p] {
        for (int i = 0; i < kEach; ++i) d.Post(Text(std::to_string(p) + ":" + std::to_string(i)));
      });
    for (std::thread& t : posters) t.join();
    if (c.late) {
      for (int i = 0; i < 5000 && d.Current().lastError.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_FALSE(d.Current().lastError.empty()) << "a delivery was tried without the pipe";
      plugin.SetPresent(true);
    }
    const std::size_t total = static_cast<std::size_t>(c.posters * kEach);
    ASSERT_TRUE(plugin.WaitForEvents(total, 20000));
    ASSERT_TRUE(d.WaitIdle(20000));
    const auto events = plugin.Events();
    ASSERT_EQ(events.size(), total);
    std::vector<int> next(static_cast<std::size_t>(c.posters), 0);
    for (const auto& e : events) {
      const std::size_t colon = e.text.find(':');
      ASSERT_NE(colon, std::string::npos) << e.text;
      int& expected = next[static_cast<std::size_t>(std::stoi(e.text.substr(0, colon)))];
      EXPECT_EQ(std::stoi(e.text.substr(colon + 1)), expected) << e.text;
      ++expected;
    }
    EXPECT_EQ(d.Current().delivered, total);
    EXPECT_EQ(plugin.Faults(), 0);
  }
}

// A stop (Ctrl-C) or the destructor while a write hangs returns at its
// deadline and says what was left; the write finishes alone later.
TEST(ScreenDispatcherTest, AStopReturnsWhileAWriteHangs) {
  for (const bool viaDestructor : {false, true}) {
    SCOPED_TRACE(viaDestructor ? "destructor" : "Stop");
    auto stuck = std::make_shared<StuckPipe>();
    {
      ScreenDispatcher d([stuck] { return std::make_unique<StuckClient>(stuck); }, RandomBytes, 20);
      for (int i = 0; i < 3; ++i) d.Post(Text("left " + std::to_string(i)));
      stuck->WaitStuck();
      if (!viaDestructor) {
        const auto start = std::chrono::steady_clock::now();
        const ScreenDispatcher::Stopped left = d.Stop(start + std::chrono::milliseconds(50));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
        EXPECT_TRUE(left.leftRunning);
        EXPECT_EQ(left.undelivered, 3u);
        d.Post(Text("after the stop"));
        EXPECT_EQ(d.Current().waiting, 3u) << "nothing is taken after the stop";
      }
    }
    EXPECT_EQ(stuck->Returned(), 0) << "the dispatcher waited for the write";
    stuck->OpenAndWaitReturned();
  }
}

}  // namespace
}  // namespace belumira
