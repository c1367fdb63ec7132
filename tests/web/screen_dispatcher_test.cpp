// The dispatcher's pipe connection: kept while requests flow, given back
// when they stop, and made again when the plug-in has ended it.
#include "tools/web/screen_dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fakes/fake_plugin_pipe.h"

namespace belumira {
namespace {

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

}  // namespace
}  // namespace belumira
