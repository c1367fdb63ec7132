#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "channel/ipc_channel.h"
#include "fakes/fake_global_memory.h"
#include "fakes/fake_pipe_server.h"
#include "base/log.h"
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
    return std::make_unique<IPCChannel>(std::make_unique<fakes::FakePipeServer>(script), memory, idleTimeoutMs);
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
  const auto log = Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Comunication channel created 0x00000101");
  EXPECT_EQ(log[1].rfind("Destroying comunication channel thread 0x", 0), 0u) << log[1];
  EXPECT_EQ(log[2], "Comunication channel not connected! status is 0xFFFFFFFF");
  EXPECT_EQ(log[3], "Comunication channel closed 0x00000101");
  EXPECT_EQ(log[4], "Comunication channel destroyed");
  EXPECT_EQ(script->Read(&FakePipeScript::closes), 1);
}

TEST_F(ChannelTest, StopWhileASenderIsConnected) {
  FakePipeClient idle;
  idle.messages.push_back(wiretest::KeyMessage(TestKey()));
  idle.hangUpAtEnd = false;
  script->Add(idle);
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::clientDone); }));
  channel.reset();
  const std::vector<std::string> expected = {
      "Comunication channel created 0x00000101",
      "Comunication channel starting...",
      "Comunication channel started success",
      "",  // the thread's handle value
      "Comunication channel ended: stop requested",
      "Comunication channel stopped 0x00000101",
      "Comunication channel closed 0x00000101",
      "Comunication channel destroyed",
  };
  auto log = Log();
  ASSERT_EQ(log.size(), expected.size());
  EXPECT_EQ(log[3].rfind("Destroying comunication channel thread", 0), 0u);
  log[3].clear();
  EXPECT_EQ(log, expected);
  EXPECT_EQ(script->Read(&FakePipeScript::disconnects), 1);
}

TEST_F(ChannelTest, EveryMessageTypeReachesItsQueue) {
  WireEncoder enc(TestKey(42));
  FakePipeClient sender;
  sender.messages = {wiretest::KeyMessage(enc.Key()), enc.Text("caf\xC3\xA9"), enc.Attach(0x10203),
                     enc.Detach(), enc.DeleteText("old"), enc.Picture(8, 4, 6), {1, 2, 3}, {4, 5, 6},
                     enc.Clear()};
  script->Add(sender);
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return script->Read(&FakePipeScript::connected) == false &&
                                      script->Read(&FakePipeScript::connections) == 1 &&
                                      channel->Count(TextQueue) == 3; }));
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
  const std::vector<std::string> firstConnection = {
      "Comunication channel created 0x00000101", "Comunication channel starting...",
      "Comunication channel started success", "Error: key block expected, message length 0x000000FF",
      "Comunication channel stopped 0x00000101", "Comunication channel closed 0x00000101",
      "Comunication channel created 0x00000102", "Comunication channel starting...",
  };
  ASSERT_GE(log.size(), firstConnection.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + firstConnection.size()), firstConnection);
}

TEST_F(ChannelTest, SenderGoneMidPictureQueuesNothingAndTheChannelGoesOn) {
  WireEncoder enc(TestKey(8));
  script->Add(FakePipeClient{{wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, 1000),
                              std::vector<std::uint8_t>(400, 1)}, true});
  WireEncoder next(TestKey(9));
  script->Add(FakePipeClient{{wiretest::KeyMessage(next.Key()), next.Text("after")}, true});
  auto channel = Start();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  EXPECT_EQ(channel->Count(PictureQueue), 0u);
  EXPECT_TRUE(Eventually([&] { return memory.Live() == 0; }));
  channel.reset();
  const auto log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Error: picture data incomplete, picture dropped"), log.end());
}

TEST_F(ChannelTest, OversizePictureEndsTheConnectionWithALogLine) {
  WireEncoder enc(TestKey(8));
  // The data that would follow cannot be told from scrambled messages: it
  // must not be read as such.
  script->Add(FakePipeClient{{wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, wire::kMaxPictureSize + 1),
                              std::vector<std::uint8_t>(300, 0), enc.Text("never")}, false});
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
  EXPECT_EQ(refused[1], "Comunication channel stopped 0x00000101");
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
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[1], "Error starting comunication channel");
  EXPECT_EQ(log[2], "Comunication channel starting...");
}

TEST_F(ChannelTest, PipeThatCannotBeCreatedLeavesNoRunningChannel) {
  script->createFails = true;
  auto channel = Start();
  EXPECT_FALSE(channel->Running());
  EXPECT_EQ(channel->Status(), -1);
  channel.reset();
  const auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "Error: creating channel on thread number 0x00000000");
  EXPECT_EQ(log[1].rfind("Destroying comunication channel thread", 0), 0u);
  EXPECT_EQ(log[2], "Comunication channel destroyed");
}

TEST_F(ChannelTest, QueuedRecordsOutliveTheThreadAndGoWithTheChannel) {
  WireEncoder enc(TestKey(1));
  script->Add(FakePipeClient{{wiretest::KeyMessage(enc.Key()), enc.Picture(0, 0, 3), {7, 7, 7}, enc.Text("t")},
                             false});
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
  ASSERT_TRUE(Eventually([&] { return channel->Status() == 3; }));
  channel.reset();
  const auto log = Log();
  // The value is the time it waited: 300 ms or a little more.
  const auto ended = std::find_if(log.begin(), log.end(), [](const std::string& m) {
    return m.rfind("Comunication channel ended: sender idle, milliseconds 0x", 0) == 0 &&
           std::stoul(m.substr(m.size() - 8), nullptr, 16) >= 300;
  });
  ASSERT_NE(ended, log.end());
  EXPECT_EQ(ended[1], "Comunication channel stopped 0x00000101");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Comunication channel ended: sender closed the pipe"), 1);
  // The idle clock started again with the key block and the text.
  EXPECT_GE(script->Read(&FakePipeScript::waits), 300 / 50);
}

struct DropCase {
  const char* name;
  std::function<std::vector<std::vector<std::uint8_t>>(WireEncoder&)> messages;
  std::string line;  // the one line that says why
  bool endsConnection;  // before the text that follows
};

TEST_F(ChannelTest, EveryDropAndEveryEndSaysWhyOnce) {
  const DropCase cases[] = {
      {"empty message", [](WireEncoder&) { return std::vector<std::vector<std::uint8_t>>{{}}; },
       "Message dropped: empty", false},
      {"512-byte message",
       [](WireEncoder&) { return std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(512, 1)}; },
       "Message dropped: 512 bytes or more, length 0x00000200", false},
      {"unknown type",
       [](WireEncoder& e) { return std::vector<std::vector<std::uint8_t>>{e.Message(9, nullptr, 0)}; },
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

}  // namespace
