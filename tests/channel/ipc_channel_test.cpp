#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "channel/ipc_channel.h"
#include "fakes/fake_global_memory.h"
#include "fakes/fake_pipe_server.h"
#include "wire_test_support.h"

using namespace belumira;

namespace {

using fakes::FakePipeClient;
using fakes::FakePipeScript;
using wiretest::TestKey;

// Waits for the server thread to get somewhere; the bound only keeps a broken
// build from hanging, it measures nothing.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// `lines` holds every one of `wanted` in that order (others may sit between):
// the threads' lines interleave, each thread's keep their order.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto it = lines.begin();
  for (const auto& w : wanted) {
    it = std::find(it, lines.end(), w);
    if (it == lines.end()) return false;
    ++it;
  }
  return true;
}

long CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<long>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
}

const std::string kDestroying = "Destroying comunication channel thread";

// The thread handles differ from run to run.
std::vector<std::string> WithoutThreadValues(std::vector<std::string> lines) {
  for (auto& l : lines)
    if (l.rfind(kDestroying, 0) == 0) l = kDestroying;
  return lines;
}

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogClose();
    // A fresh file of this test's own: the log appends when reopened in a
    // process, and other checkouts run the same tests in the same folder.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    m_logPath = ::testing::TempDir() + std::to_string(stamp) + "_channel_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    std::remove(m_logPath.c_str());
    LogOpenPath(m_logPath.c_str());
  }
  void TearDown() override {
    LogClose();
    std::remove(m_logPath.c_str());
  }

  std::unique_ptr<IPCChannel> Start(int idleTimeoutMs = IPCChannel::kIdleTimeoutMs) {
    auto shared = script;
    return std::make_unique<IPCChannel>([shared] { return std::make_unique<fakes::FakePipeServer>(shared); }, memory,
                                        idleTimeoutMs);
  }

  // The log's messages (with their value), without time and line.
  std::vector<std::string> Log() const {
    std::ifstream in(m_logPath);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find("), ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
  }

  std::shared_ptr<FakePipeScript> script = std::make_shared<FakePipeScript>();
  fakes::FakeGlobalMemory memory;
  std::string m_logPath;
};

TEST_F(ChannelTest, StopWhileWaitingForASender) {
  auto channel = Start();
  ASSERT_TRUE(channel->Running());
  EXPECT_EQ(channel->Status(), 1);
  channel.reset();
  // One instance listened; each thread says it goes, before any of them ends.
  const std::vector<std::string> expected = {
      "Comunication channel created 0x00000101",
      kDestroying,
      kDestroying,
      kDestroying,
      kDestroying,
      "Comunication channel not connected! status is 0xFFFFFFFF",
      "Comunication channel closed 0x00000101",
      "Comunication channel destroyed",
  };
  EXPECT_EQ(WithoutThreadValues(Log()), expected);
  EXPECT_EQ(script->Read(&FakePipeScript::closes), 1);
  EXPECT_EQ(script->Read(&FakePipeScript::firstCreates), 1);
}

TEST_F(ChannelTest, StopWhileASenderIsConnected) {
  FakePipeClient idle;
  idle.messages.push_back(wiretest::KeyMessage(TestKey()));
  idle.hangUpAtEnd = false;
  script->Add(idle);
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::clientDone); }));
  // The connected sender's instance and the next one, listening.
  ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::creates) == 2; }));
  channel.reset();
  const auto log = WithoutThreadValues(Log());
  EXPECT_EQ(log.size(), 14u) << ::testing::PrintToString(log);
  EXPECT_TRUE(InOrder(log, {"Comunication channel created 0x00000101", "Comunication channel starting...",
                            "Comunication channel started success", kDestroying, kDestroying, kDestroying, kDestroying,
                            "Comunication channel ended: stop requested", "Comunication channel stopped 0x00000101",
                            "Comunication channel closed 0x00000101", "Comunication channel destroyed"}))
      << ::testing::PrintToString(log);
  EXPECT_TRUE(InOrder(log, {"Comunication channel created 0x00000101", "Comunication channel created 0x00000102",
                            kDestroying, "Comunication channel not connected! status is 0xFFFFFFFF",
                            "Comunication channel closed 0x00000102", "Comunication channel destroyed"}))
      << ::testing::PrintToString(log);
  EXPECT_EQ(script->Read(&FakePipeScript::disconnects), 1);
  // The second was made beside the first, not as the first of ours.
  EXPECT_EQ(script->Read(&FakePipeScript::firstCreates), 1);
}

// Close waits for the threads until its deadline: threads that end in time
// are joined and the channel goes at once; a read that does not come back
// keeps its thread, which is left the channel (our code pinned) and deletes
// it once the read has ended.
TEST_F(ChannelTest, CloseWaitsUntilItsDeadlineThenLeavesAStuckReadToFinishAlone) {
  const struct {
    const char* name;
    bool stuck;
    IPCChannel::Closed closed;
    int pins;
  } cases[] = {{"every thread ends in time", false, IPCChannel::Closed::kJoined, 0},
               {"a read that does not come back", true, IPCChannel::Closed::kLeftRunning, 1}};
  for (const auto& c : cases) {
    script = std::make_shared<FakePipeScript>();
    script->readsStick = c.stuck;
    FakePipeClient idle;
    idle.messages.push_back(wiretest::KeyMessage(TestKey()));
    idle.hangUpAtEnd = false;
    script->Add(idle);
    auto channel = Start();
    ASSERT_TRUE(Eventually([&] {
      return script->Read(&FakePipeScript::creates) == 2 &&
             script->Read(&FakePipeScript::stuckReads) == (c.stuck ? 1 : 0);
    })) << c.name;
    int pins = 0;
    // Ample for threads that end on the stop; short where one cannot.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.stuck ? 100 : 10000);
    EXPECT_EQ(IPCChannel::Close(std::move(channel), deadline, [&pins] { ++pins; }), c.closed) << c.name;
    EXPECT_EQ(pins, c.pins) << c.name;
    EXPECT_EQ(script->Read(&FakePipeScript::destroyed), c.stuck ? 0 : IPCChannel::kMaxSenders) << c.name;
    {
      std::lock_guard<std::mutex> guard(script->lock);
      script->stuckReadsEnd = true;
    }
    script->changed.notify_all();
    EXPECT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::destroyed) == IPCChannel::kMaxSenders; }))
        << c.name;
    // The last line: the channel went, whichever thread took it.
    EXPECT_TRUE(Eventually([&] { return !Log().empty() && Log().back() == "Comunication channel destroyed"; }))
        << c.name << ::testing::PrintToString(Log());
  }
}

TEST_F(ChannelTest, EveryMessageTypeReachesItsQueue) {
  WireEncoder enc(TestKey(42));
  FakePipeClient sender;
  sender.messages = {wiretest::KeyMessage(enc.Key()),
                     enc.Text("caf\xC3\xA9"),
                     enc.Attach(0x10203),
                     enc.Detach(),
                     enc.DeleteText("old"),
                     enc.Picture(8, 4, 6),
                     {1, 2, 3},
                     {4, 5, 6},
                     enc.Clear()};
  script->Add(sender);
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] {
    return script->Read(&FakePipeScript::connected) == false && script->Read(&FakePipeScript::connections) == 1 &&
           channel->Count(TextQueue) == 3;
  }));
  // Text queue: the two priority records first, nearest first, then the text.
  QueuedMessage* r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(r->kind, kKindDeleteText);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r->payload)), u"old");
  channel->Release(TextQueue, r);
  r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(r->kind, kKindClearText);
  EXPECT_EQ(r->payload, nullptr);
  channel->Release(TextQueue, r);
  r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(r->kind, kKindShowText);
  EXPECT_EQ(r->priority, 0);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r->payload)), u"caf\u00E9");
  channel->PopFront(TextQueue);

  r = nullptr;
  ASSERT_TRUE(channel->Peek(ControlQueue, r));
  EXPECT_EQ(r->kind, kKindAttach);
  EXPECT_EQ(wire::ReadLE32(static_cast<const std::uint8_t*>(r->payload)), 0x10203u);
  channel->PopFront(ControlQueue);
  r = nullptr;
  ASSERT_TRUE(channel->Peek(ControlQueue, r));
  EXPECT_EQ(r->kind, kKindDetach);
  channel->PopFront(ControlQueue);

  r = nullptr;
  ASSERT_TRUE(channel->Peek(PictureQueue, r));
  auto* block = static_cast<PictureBlock*>(r->payload);
  EXPECT_EQ(block->width, 8u);
  EXPECT_EQ(block->height, 4u);
  ASSERT_EQ(block->size, 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(block->data, block->data + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  channel->PopFront(PictureQueue);
  ReleasePictureBlock(memory, block);
  // The client hung up: a fresh instance waits for the next one.
  EXPECT_TRUE(Eventually([&] { return channel->Status() == 2; }));
}

TEST_F(ChannelTest, BadFirstMessageDisconnectsAndTheNextSenderIsServed) {
  script->Add(FakePipeClient{{std::vector<std::uint8_t>(255, 0)}, true});
  WireEncoder enc(TestKey(5));
  script->Add(FakePipeClient{{wiretest::KeyMessage(enc.Key()), enc.Text("second")}, true});
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  ASSERT_TRUE(Eventually([&] { return channel->Status() == 3; }));
  channel.reset();
  const auto log = Log();
  EXPECT_TRUE(
      InOrder(log, {"Comunication channel created 0x00000101", "Comunication channel starting...",
                    "Comunication channel started success", "Error: key block expected, message length 0x000000FF",
                    "Comunication channel stopped 0x00000101", "Comunication channel closed 0x00000101"}))
      << ::testing::PrintToString(log);
  EXPECT_TRUE(InOrder(log, {"Comunication channel created 0x00000101", "Comunication channel created 0x00000102",
                            "Comunication channel created 0x00000103"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Error: key block expected, message length 0x000000FF"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Comunication channel started success"), 2);
}

TEST_F(ChannelTest, SenderGoneMidPictureQueuesNothingAndTheChannelGoesOn) {
  WireEncoder enc(TestKey(8));
  script->Add(FakePipeClient{
      {wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, 1000), std::vector<std::uint8_t>(400, 1)}, true});
  WireEncoder next(TestKey(9));
  script->Add(FakePipeClient{{wiretest::KeyMessage(next.Key()), next.Text("after")}, true});
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  EXPECT_EQ(channel->Count(PictureQueue), 0u);
  // The next sender is served on another instance, maybe before the first
  // connection's thread has read the hang-up: wait for its drop.
  EXPECT_TRUE(Eventually([&] {
    const auto lines = Log();
    return std::find(lines.begin(), lines.end(), "Error: picture data incomplete, picture dropped") != lines.end();
  }));
  EXPECT_TRUE(Eventually([&] { return memory.Live() == 0; }));
  channel.reset();
}

TEST_F(ChannelTest, OversizePictureEndsTheConnectionWithALogLine) {
  WireEncoder enc(TestKey(8));
  // The data that would follow cannot be told from scrambled messages: it
  // must not be read as such.
  script->Add(FakePipeClient{{wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, kMaxPictureBytesOnWire + 1),
                              std::vector<std::uint8_t>(300, 0), enc.Text("never")},
                             false});
  WireEncoder next(TestKey(9));
  script->Add(FakePipeClient{{wiretest::KeyMessage(next.Key()), next.Text("fresh")}, true});
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  QueuedMessage* r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(r->payload)), u"fresh");
  EXPECT_EQ(channel->Count(PictureQueue), 0u);
  channel.reset();
  const auto log = Log();
  const auto refused = std::find(log.begin(), log.end(), "Error: picture size refused 0x02000001");
  ASSERT_NE(refused, log.end());
  EXPECT_TRUE(InOrder({refused, log.end()}, {"Comunication channel stopped 0x00000101"}));
  EXPECT_EQ(memory.Live(), 0u);
}

TEST_F(ChannelTest, ConnectErrorsAreLoggedOncePerRunAndRetried) {
  script->connectFailures = 3;
  WireEncoder enc(TestKey(2));
  script->Add(FakePipeClient{{wiretest::KeyMessage(enc.Key()), enc.Text("through")}, true});
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  channel.reset();
  const auto log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Error starting comunication channel"), 1);
  // Once the retry connects, another thread makes the next instance and may
  // log it before this one says it is starting.
  EXPECT_TRUE(InOrder(log, {"Comunication channel created 0x00000101", "Error starting comunication channel",
                            "Comunication channel starting..."}))
      << ::testing::PrintToString(log);
}

TEST_F(ChannelTest, PipeThatCannotBeCreatedLeavesNoRunningChannel) {
  script->createFails = true;
  auto channel = Start();
  EXPECT_FALSE(channel->Running());
  EXPECT_EQ(channel->Status(), -1);
  channel.reset();
  const std::vector<std::string> expected = {
      "Error: creating channel on thread number 0x00000000",
      kDestroying,
      kDestroying,
      kDestroying,
      kDestroying,
      "Comunication channel destroyed",
  };
  EXPECT_EQ(WithoutThreadValues(Log()), expected);
}

TEST_F(ChannelTest, QueuedRecordsOutliveTheThreadAndGoWithTheChannel) {
  WireEncoder enc(TestKey(1));
  script->Add(FakePipeClient{{wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, 3), {7, 7, 7}, enc.Text("t")}, false});
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1 && channel->Count(PictureQueue) == 1; }));
  EXPECT_EQ(memory.Live(), 1u);
  channel.reset();
  EXPECT_EQ(memory.Live(), 0u);
  EXPECT_EQ(memory.foreignFrees, 0);
}

TEST_F(ChannelTest, AnIdleSenderIsEndedAndTheNextOneIsServed) {
  // Connects, sends its key block and then nothing, holding the only instance.
  WireEncoder idle(TestKey(3));
  script->Add(FakePipeClient{{wiretest::KeyMessage(idle.Key()), idle.Text("first")}, false});
  WireEncoder next(TestKey(4));
  script->Add(FakePipeClient{{wiretest::KeyMessage(next.Key()), next.Text("second")}, true});
  auto channel = Start(300);
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 2; }));
  ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::disconnects) == 2; }));
  channel.reset();
  const auto log = Log();
  // The value is the time it waited: 300 ms or a little more.
  const auto ended = std::find_if(log.begin(), log.end(), [](const std::string& m) {
    return m.rfind("Comunication channel ended: sender idle, milliseconds 0x", 0) == 0 &&
           std::stoul(m.substr(m.size() - 8), nullptr, 16) >= 300;
  });
  ASSERT_NE(ended, log.end());
  EXPECT_TRUE(InOrder({ended, log.end()}, {"Comunication channel stopped 0x00000101"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "Comunication channel ended: sender closed the pipe"), 1);
  // The idle clock started again with the key block and the text: the idle
  // one sat a whole idle bound after its last message (a count of the
  // server's 50 ms waits said the same only on an idle machine).
  EXPECT_GE(script->Read(&FakePipeScript::longestQuietMs), 300);
}

struct DropCase {
  const char* name;
  std::function<std::vector<std::vector<std::uint8_t>>(WireEncoder&)> messages;
  std::string line;     // the one line that says why
  bool endsConnection;  // before the text that follows
};

TEST_F(ChannelTest, EveryDropAndEveryEndSaysWhyOnce) {
  const DropCase cases[] = {
      {"empty message", [](WireEncoder&) { return std::vector<std::vector<std::uint8_t>>{{}}; },
       "Message dropped: empty", false},
      {"512-byte message",
       [](WireEncoder&) { return std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(512, 1)}; },
       "Message dropped: 512 bytes or more, length 0x00000200", false},
      {"unknown type", [](WireEncoder& e) { return std::vector<std::vector<std::uint8_t>>{e.Message(9, nullptr, 0)}; },
       "Message dropped: unknown type 0x00000009", false},
      {"message over 512 bytes",
       [](WireEncoder&) { return std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(600, 1)}; },
       "Comunication channel ended: message longer than 512 bytes", true},
      {"picture data longer than the rest",
       [](WireEncoder& e) {
         return std::vector<std::vector<std::uint8_t>>{e.Picture(0, 0, 10), std::vector<std::uint8_t>(11, 1)};
       },
       "Comunication channel ended: picture data message longer than the rest, rest 0x0000000A", true},
      {"sender hangs up", [](WireEncoder&) { return std::vector<std::vector<std::uint8_t>>{}; },
       "Comunication channel ended: sender closed the pipe", false},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    script = std::make_shared<FakePipeScript>();
    WireEncoder enc(TestKey(11));
    FakePipeClient client;
    client.messages.push_back(wiretest::KeyMessage(enc.Key()));
    for (auto& m : c.messages(enc)) client.messages.push_back(m);
    // After a drop the connection goes on: a text still gets through.
    client.messages.push_back(enc.Text("after"));
    script->Add(client);
    auto channel = Start();
    ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::disconnects) == 1; }));
    EXPECT_EQ(channel->Count(TextQueue), c.endsConnection ? 0u : 1u);
    channel.reset();
    const auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), c.line), 1);
    // One cause per end: the line, or a hang-up after the text.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& m) { return m.rfind("Comunication channel ended:", 0) == 0; }),
              1);
    EXPECT_EQ(memory.Live(), 0u);
    TearDown();
  }
}

// Senders that write now and then hold their connection for as long as they
// like; four are served at once, and a fifth gets in when one leaves.
TEST_F(ChannelTest, FourSendersAreServedAtOnceAndAFifthWhenOneLeaves) {
  constexpr int kTexts = 6;
  for (int k = 0; k < IPCChannel::kMaxSenders; ++k) {
    WireEncoder enc(TestKey(static_cast<std::uint8_t>(20 + k)));
    FakePipeClient slow;
    slow.messages.push_back(wiretest::KeyMessage(enc.Key()));
    for (int i = 0; i < kTexts; ++i) slow.messages.push_back(enc.Text(std::to_string(k) + "-" + std::to_string(i)));
    slow.gap = std::chrono::milliseconds(150);
    script->Add(slow);
  }
  WireEncoder fifth(TestKey(30));
  script->Add(FakePipeClient{{wiretest::KeyMessage(fifth.Key()), fifth.Text("fifth")}, true});
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::connected) == IPCChannel::kMaxSenders; }));
  {
    // Every thread serves a sender: no instance listens, the fifth waits.
    std::lock_guard<std::mutex> guard(script->lock);
    EXPECT_EQ(script->waiting.size(), 1u);
    EXPECT_EQ(script->connections, IPCChannel::kMaxSenders);
    EXPECT_EQ(script->creates, IPCChannel::kMaxSenders);
  }
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == IPCChannel::kMaxSenders * kTexts + 1; }));
  EXPECT_EQ(script->Read(&FakePipeScript::mostConnected), IPCChannel::kMaxSenders);
  // Each sender's texts in the order it sent them, the senders' interleaved
  // as they arrived.
  std::vector<int> next(IPCChannel::kMaxSenders, 0);
  bool interleaved = false;
  int previous = -1;
  for (;;) {
    QueuedMessage* r = nullptr;
    if (!channel->Peek(TextQueue, r)) break;
    const std::u16string text(static_cast<const char16_t*>(r->payload));
    channel->PopFront(TextQueue);
    if (text == u"fifth") continue;
    const int k = text[0] - u'0';
    ASSERT_GE(k, 0);
    ASSERT_LT(k, IPCChannel::kMaxSenders);
    EXPECT_EQ(text, std::u16string(1, text[0]) + u"-" + static_cast<char16_t>(u'0' + next[k]));
    ++next[k];
    if (previous != -1 && previous != k) interleaved = true;
    previous = k;
  }
  EXPECT_TRUE(interleaved);
  channel.reset();
  const auto log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Comunication channel started success"), IPCChannel::kMaxSenders + 1);
}

TEST_F(ChannelTest, APictureTrickledSlowerThanTheFloorEndsItsConnection) {
  WireEncoder enc(TestKey(12));
  FakePipeClient trickler;
  trickler.messages = {wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, 1u << 20), std::vector<std::uint8_t>(1, 9)};
  for (int i = 0; i < 200; ++i) trickler.messages.push_back(std::vector<std::uint8_t>(64, 9));
  trickler.gap = std::chrono::milliseconds(20);  // 3.2 KB a second
  trickler.hangUpAtEnd = false;
  script->Add(trickler);
  // The idle bound alone would never end it: it writes all the time.
  auto channel = Start(60000);
  ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::disconnects) == 1; }));
  EXPECT_EQ(channel->Count(PictureQueue), 0u);
  // The pipe thread lets the partial picture go after it has hung up.
  EXPECT_TRUE(Eventually([&] { return memory.Live() == 0u; }));
  channel.reset();
  const auto log = Log();
  EXPECT_EQ(CountStartingWith(log,
                              "Comunication channel ended: picture data slower than 64 KiB a second, bytes "
                              "received 0x"),
            1)
      << ::testing::PrintToString(log);
  EXPECT_TRUE(InOrder(log, {"Comunication channel started success", "Error: picture data incomplete, picture dropped",
                            "Comunication channel stopped 0x00000101"}));
}

TEST_F(ChannelTest, APictureAtTheFloorOrFasterArrives) {
  WireEncoder enc(TestKey(13));
  FakePipeClient steady;
  constexpr std::uint32_t kChunk = 16 * 1024;
  constexpr int kChunks = 24;  // 384 KiB at 320 KiB a second: past the grace second, above the floor
  steady.messages = {wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, kChunk * kChunks)};
  for (int i = 0; i < kChunks; ++i) steady.messages.push_back(std::vector<std::uint8_t>(kChunk, 5));
  steady.gap = std::chrono::milliseconds(50);
  script->Add(steady);
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(PictureQueue) == 1; }));
  channel.reset();
  EXPECT_EQ(CountStartingWith(Log(), "Comunication channel ended: picture data slower"), 0);
}

// Four senders' pictures at once hold no more than one picture's worth
// arriving: the others' headers wait until it is in.
TEST_F(ChannelTest, PicturesArrivingOnFourConnectionsShareOnePictureOfRoom) {
  constexpr std::uint32_t kSize = 20u << 20;
  constexpr std::uint32_t kChunk = 1u << 20;
  for (int k = 0; k < IPCChannel::kMaxSenders; ++k) {
    WireEncoder enc(TestKey(static_cast<std::uint8_t>(40 + k)));
    FakePipeClient sender;
    sender.messages = {wiretest::KeyMessage(enc.Key()), enc.Picture(static_cast<std::uint32_t>(k + 1), 0, kSize)};
    for (std::uint32_t sent = 0; sent < kSize; sent += kChunk)
      sender.messages.push_back(std::vector<std::uint8_t>(kChunk, 1));
    sender.messages.push_back(enc.Text("done " + std::to_string(k)));
    script->Add(sender);
  }
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == IPCChannel::kMaxSenders; }));
  EXPECT_LE(channel->PeakArrivingPictureBytes(), IPCChannel::kMaxArrivingPictureBytes);
  EXPECT_EQ(channel->PeakArrivingPictureBytes(), kSize);
  // Every picture came whole; the waiting bound kept the newest three.
  EXPECT_EQ(channel->Count(PictureQueue), 3u);
  EXPECT_LE(channel->WaitingPictureBytes(), MessageQueue::kMaxWaitingPictureBytes);
  channel.reset();
  const auto log = Log();
  EXPECT_EQ(CountStartingWith(log, "Waiting picture dropped for a newer one, size 0x01400000"), 1);
  EXPECT_EQ(CountStartingWith(log, "Comunication channel ended: no room"), 0);
  EXPECT_EQ(memory.Live(), 0u);
}

// Reading paces only where the queue is full; with room, message follows
// message without a sleep, the key block's included.
TEST_F(ChannelTest, OnlyAFullQueuePacesTheSender) {
  struct PaceCase {
    const char* name;
    int texts;
    std::uint64_t naps;  // one for each text pushed while the queue was full
    std::size_t waiting;
  };
  const int cap = static_cast<int>(MessageQueue::kMaxWaitingTexts);
  const PaceCase cases[] = {
      {"room for all", 200, 0, 200},
      {"the queue fills", cap + 44, 45, MessageQueue::kMaxWaitingTexts},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    script = std::make_shared<FakePipeScript>();
    WireEncoder enc(TestKey(14));
    FakePipeClient sender;
    sender.messages.push_back(wiretest::KeyMessage(enc.Key()));
    for (int i = 0; i < c.texts; ++i) sender.messages.push_back(enc.Text(std::to_string(i) + "t"));
    script->Add(sender);
    auto channel = Start();
    ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::disconnects) == 1; }));
    EXPECT_EQ(channel->Count(TextQueue), c.waiting);
    EXPECT_EQ(channel->PacingNaps(), c.naps);
  }
}

}  // namespace
