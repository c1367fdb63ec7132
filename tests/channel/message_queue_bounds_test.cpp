// What a sender can make the queues hold, whatever the frame loop does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channel/message_queue.h"
#include "channel/wire_format.h"
#include "channel_log_support.h"
#include "fakes/fake_global_memory.h"

using namespace belumira;

namespace {

using channeltest::TestLog;

// The size field is what the queue counts; the data stays small so the test
// does not need the gigabytes a sender would send.
QueuedMessage* Picture(GlobalMemory& memory, std::uint32_t size, std::uint32_t tag) {
  PictureBlock* block = NewPictureBlock(memory);
  block->size = size;
  block->width = tag;
  block->data = static_cast<std::uint8_t*>(std::malloc(1));
  return new QueuedMessage{kKindShowPicture, block, 0};
}
QueuedMessage* Text(std::int32_t kind, const std::u16string& text, std::uint8_t priority) {
  auto* units = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(units, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return new QueuedMessage{kind, units, priority};
}
QueuedMessage* Control(std::int32_t kind, std::uint32_t window) {
  void* handle = nullptr;
  if (kind == kKindAttach) {
    handle = std::malloc(4);
    std::memcpy(handle, &window, 4);
  }
  return new QueuedMessage{kind, handle, 0};
}
std::uint32_t FrontTag(MessageQueue& q) {
  QueuedMessage* r = nullptr;
  if (!q.Peek(PictureQueue, r)) return 0;
  return static_cast<PictureBlock*>(r->payload)->width;
}

struct FloodCase {
  const char* name;
  std::uint32_t size;
  std::size_t pictures;
  std::size_t expectWaiting;  // what the bounds leave
};

TEST(MessageQueueBounds, PictureFloodStaysUnderTheCapsAndTheNewestIsKept) {
  const std::uint32_t big = kMaxPictureBytesOnWire;
  const FloodCase cases[] = {
      {"small pictures: the count bounds", 1000, 60, MessageQueue::kMaxWaitingPictures},
      {"largest pictures: the bytes bound", big, 60,
       static_cast<std::size_t>(MessageQueue::kMaxWaitingPictureBytes / big)},
      {"fewer than the caps: all kept", 1000, 2, 2},
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestLog log;
    fakes::FakeGlobalMemory memory;
    MessageQueue q(memory);
    for (std::uint32_t i = 1; i <= c.pictures; ++i) {
      EXPECT_TRUE(q.Push(PictureQueue, Picture(memory, c.size, i)));
      EXPECT_LE(q.Count(PictureQueue), MessageQueue::kMaxWaitingPictures);
      EXPECT_LE(q.WaitingPictureBytes(), MessageQueue::kMaxWaitingPictureBytes);
    }
    EXPECT_EQ(q.Count(PictureQueue), c.expectWaiting);
    EXPECT_EQ(memory.Live(), c.expectWaiting);  // the dropped ones went back
    // The newest picture is the last one waiting.
    std::uint32_t last = 0;
    for (;;) {
      QueuedMessage* r = nullptr;
      if (!q.Peek(PictureQueue, r)) break;
      last = static_cast<PictureBlock*>(r->payload)->width;
      ReleasePictureBlock(memory, static_cast<PictureBlock*>(r->payload));
      q.PopFront(PictureQueue);
    }
    EXPECT_EQ(last, c.pictures);
    EXPECT_EQ(q.WaitingPictureBytes(), 0u);
    char line[96];
    std::snprintf(line, sizeof line, "Waiting picture dropped for a newer one, size 0x%08X", c.size);
    EXPECT_EQ(log.Count(line), static_cast<long>(c.pictures - c.expectWaiting));
  }
}

TEST(MessageQueueBounds, TheFrontTheFrameLoopWasShownIsNeverDropped) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  q.Push(PictureQueue, Picture(memory, kMaxPictureBytesOnWire, 1));
  QueuedMessage* shown = nullptr;
  ASSERT_TRUE(q.Peek(PictureQueue, shown));
  auto* block = static_cast<PictureBlock*>(shown->payload);
  // The pipe thread floods while the frame loop still holds the front.
  for (std::uint32_t i = 2; i <= 20; ++i) q.Push(PictureQueue, Picture(memory, kMaxPictureBytesOnWire, i));
  EXPECT_LE(q.WaitingPictureBytes(), MessageQueue::kMaxWaitingPictureBytes);
  EXPECT_EQ(block->width, 1u);  // still alive (AddressSanitizer would say otherwise)
  ReleasePictureBlock(memory, block);
  q.PopFront(PictureQueue);  // removes the record it was shown, not another
  EXPECT_EQ(FrontTag(q), 20u);
  EXPECT_EQ(q.Count(PictureQueue), 1u);
}

TEST(MessageQueueBounds, TextsAreRefusedWhenFullLoggedOncePerRun) {
  TestLog log;
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  for (std::size_t i = 0; i < MessageQueue::kMaxWaitingTexts; ++i)
    EXPECT_TRUE(q.Push(TextQueue, Text(kKindShowText, u"t" + std::u16string(1, u'a' + i % 26), 0)));
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(q.Push(TextQueue, Text(kKindShowText, u"late", 0)));
  EXPECT_FALSE(q.Push(TextQueue, Text(kKindDeleteText, u"x", 1)));
  EXPECT_EQ(q.Count(TextQueue), MessageQueue::kMaxWaitingTexts);
  const std::string full = "Text queue full, texts refused until it drains; waiting 0x00000100";
  EXPECT_EQ(log.Count(full), 1);
  // A clear request always gets in, once.
  EXPECT_TRUE(q.Push(TextQueue, Text(kKindClearText, u"", 1)));
  EXPECT_FALSE(q.Push(TextQueue, new QueuedMessage{kKindClearText, nullptr, 1}));
  EXPECT_EQ(q.Count(TextQueue), MessageQueue::kMaxWaitingTexts + 1);
  // The frame loop takes the clear request and empties the queue: the run
  // of refusals is over, and the next one is logged again.
  QueuedMessage* r = nullptr;
  ASSERT_TRUE(q.Peek(TextQueue, r));
  EXPECT_EQ(r->kind, kKindClearText);
  q.Release(TextQueue, r);
  q.Clear(TextQueue);
  EXPECT_TRUE(q.Push(TextQueue, Text(kKindShowText, u"again", 0)));
  for (std::size_t i = 1; i < MessageQueue::kMaxWaitingTexts; ++i) q.Push(TextQueue, Text(kKindShowText, u"t", 0));
  EXPECT_FALSE(q.Push(TextQueue, Text(kKindShowText, u"late", 0)));
  EXPECT_EQ(log.Count(full), 2);
}

TEST(MessageQueueBounds, WindowRequestsDropTheOldestAndKeepTheOrder) {
  TestLog log;
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  const std::size_t n = MessageQueue::kMaxWaitingControls + 10;
  for (std::uint32_t i = 0; i < n; ++i) q.Push(ControlQueue, Control(i % 2 ? kKindDetach : kKindAttach, i));
  EXPECT_EQ(q.Count(ControlQueue), MessageQueue::kMaxWaitingControls);
  EXPECT_EQ(log.CountStartingWith("Waiting window request dropped for a newer one"), 10);
  // What is left is the newest, in order: the last request is the last one.
  std::uint32_t expect = static_cast<std::uint32_t>(n - MessageQueue::kMaxWaitingControls);
  for (;;) {
    QueuedMessage* r = nullptr;
    if (!q.Peek(ControlQueue, r)) break;
    if (r->kind == kKindAttach) {
      std::uint32_t window = 0;
      std::memcpy(&window, r->payload, 4);
      EXPECT_EQ(window, expect);
    }
    EXPECT_EQ(r->kind, expect % 2 ? kKindDetach : kKindAttach);
    ++expect;
    q.PopFront(ControlQueue);
  }
  EXPECT_EQ(expect, n);
}

}  // namespace
