#include "channel/peeked_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "channel/message_queue.h"
#include "channel/queued_text.h"
#include "fakes/fake_global_memory.h"

using namespace belumira;

namespace {

using channeltest::Text;

QueuedMessage* Picture(GlobalMemory& memory, std::uint32_t size) {
  PictureBlock* block = NewPictureBlock(memory);
  block->size = size;
  block->data = static_cast<std::uint8_t*>(std::malloc(size));
  return new QueuedMessage{kKindShowPicture, block, 0};
}

// The texts left in the queue, front to back, ending each in turn.
std::vector<std::string> Texts(MessageQueue& q) {
  std::vector<std::string> out;
  while (PeekedMessage r = q.Peek(TextQueue)) {
    std::string s;
    for (const char16_t* p = static_cast<const char16_t*>(r.Payload()); *p; ++p) s += static_cast<char>(*p);
    out.push_back(s);
    // Ends it: the next Peek shows the one behind (AddressSanitizer checks
    // that each goes exactly once).
  }
  return out;
}

// What a handle does with its record, whichever way it came. Every case
// queues, front to back: "front" (a text), "delete" (a delete request, which
// Peek takes out ahead of it), "behind" (a text).
struct HandleCase {
  const char* name;
  // Peeks once or twice and does something with the handles.
  std::function<void(MessageQueue&)> act;
  std::vector<std::string> left;  // the texts still queued afterwards
};

void Fill(MessageQueue& q) {
  q.Push(TextQueue, Text(kKindShowText, u"front", 0));
  q.Push(TextQueue, Text(kKindDeleteText, u"delete", 1));
  q.Push(TextQueue, Text(kKindShowText, u"behind", 0));
}

TEST(PeekedMessage, EndsItsRecordOnceAsItCame) {
  const HandleCase cases[] = {
      {"a taken-out record goes alone; the front stays",
       [](MessageQueue& q) { EXPECT_EQ(q.Peek(TextQueue).Kind(), kKindDeleteText); },
       {"front", "behind"}},
      {"a front record is removed from its queue",
       [](MessageQueue& q) {
         q.Peek(TextQueue);  // the delete request
         const PeekedMessage front = q.Peek(TextQueue);
         EXPECT_EQ(std::u16string(static_cast<const char16_t*>(front.Payload())), u"front");
       },
       {"behind"}},
      {"a front record kept for the next frame stays at the front",
       [](MessageQueue& q) {
         q.Peek(TextQueue);
         q.Peek(TextQueue).KeepForNextFrame();
       },
       {"front", "behind"}},
      {"a taken-out record kept goes back into its queue, at the back",
       [](MessageQueue& q) { q.Peek(TextQueue).KeepForNextFrame(); },
       {"delete", "front", "behind"}},
      {"a moved handle ends its record once",
       [](MessageQueue& q) {
         q.Peek(TextQueue);
         PeekedMessage first = q.Peek(TextQueue);
         PeekedMessage second = std::move(first);
         EXPECT_FALSE(first);
         PeekedMessage third;
         third = std::move(second);
         EXPECT_TRUE(third);
       },
       {"behind"}},
      {"a front record that a delete took along already: the next is not removed in its place",
       [](MessageQueue& q) {
         q.Peek(TextQueue);
         const PeekedMessage front = q.Peek(TextQueue);
         q.RemoveText(u"front");
       },
       {"behind"}},
  };
  for (const auto& c : cases) {
    fakes::FakeGlobalMemory memory;
    MessageQueue q(memory);
    Fill(q);
    c.act(q);
    EXPECT_EQ(Texts(q), c.left) << c.name;
  }
}

TEST(PeekedMessage, AnEmptyQueueDeliversAnEmptyHandle) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  PeekedMessage none = q.Peek(ControlQueue);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.TakePayload(), nullptr);
  none.KeepForNextFrame();
  EXPECT_FALSE(q.Peek(7));
}

// The image layer takes the block; the record goes without it. A picture no
// one took goes with its record, to its own allocator.
TEST(PeekedMessage, APictureGoesWithItsRecordUnlessTaken) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  q.Push(PictureQueue, Picture(memory, 100));
  q.Push(PictureQueue, Picture(memory, 200));
  PictureBlock* taken = nullptr;
  {
    PeekedMessage r = q.Peek(PictureQueue);
    taken = static_cast<PictureBlock*>(r.TakePayload());
    EXPECT_EQ(r.Payload(), nullptr);
  }
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->size, 100u);
  EXPECT_EQ(q.Count(PictureQueue), 1u);
  EXPECT_EQ(q.WaitingPictureBytes(), 200u);
  EXPECT_EQ(memory.Live(), 2u);
  q.Peek(PictureQueue);  // not taken
  EXPECT_EQ(q.Count(PictureQueue), 0u);
  EXPECT_EQ(memory.Live(), 1u);
  ReleasePictureBlock(memory, taken);
  EXPECT_EQ(memory.Live(), 0u);
  EXPECT_EQ(memory.foreignFrees, 0);
}

}  // namespace
