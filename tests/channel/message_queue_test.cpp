/*
 * Checks the order in which MessageQueue hands out records and who frees what. The helpers build
 * heap records that Push takes over, and the tests read them back through two forms of Peek. The
 * form returning a PeekedMessage ends its record when the handle dies, which Drain relies on. The
 * form filling a raw pointer leaves that to the test: PopFront for a record shown at the front,
 * Release for a priority record that Peek took out. The memory object is declared before its queue
 * so that it outlives it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "channel/message_queue.h"
#include "channel/queued_text.h"
#include "fakes/fake_global_memory.h"

using namespace belumira;

namespace {

using channeltest::Text;
// The last argument is the priority: shown texts wait their turn at 0, while delete and clear
// requests carry 1 and are delivered ahead of them.
QueuedMessage* Show(const std::u16string& t) { return Text(kKindShowText, t, 0); }
QueuedMessage* Delete(const std::u16string& t) { return Text(kKindDeleteText, t, 1); }
QueuedMessage* ClearRequest() { return new QueuedMessage{kKindClearText, nullptr, 1}; }

// The block comes from the given allocator, its data from malloc and the record from new, so each
// part has to go back its own way.
QueuedMessage* Picture(GlobalMemory& memory, std::uint32_t size) {
  PictureBlock* block = NewPictureBlock(memory);
  block->size = size;
  block->data = static_cast<std::uint8_t*>(std::malloc(size));
  return new QueuedMessage{kKindShowPicture, block, 0};
}

// "kind:text" for each record, front to back, popping them all.
std::vector<std::string> Drain(MessageQueue& q, int queue) {
  std::vector<std::string> out;
  // The handle dies at the end of each pass and takes its record with it; otherwise Peek would
  // show the same front record forever.
  while (PeekedMessage r = q.Peek(queue)) {
    std::string s = std::to_string(r.Kind()) + ":";
    // A clear request has a null payload even in the text queue, and payloads of the other queues
    // are not strings, so those records give the kind alone.
    if (r.Payload() != nullptr && queue == TextQueue)
      for (const char16_t* p = static_cast<const char16_t*>(r.Payload()); *p; ++p) s += static_cast<char>(*p);
    out.push_back(s);
  }
  return out;
}

struct PeekOrderCase {
  const char* name;
  std::vector<QueuedMessage* (*)()> pushed;
  std::vector<std::string> delivered;
};

QueuedMessage* TextA() { return Show(u"a"); }
QueuedMessage* TextB() { return Show(u"b"); }
QueuedMessage* DeleteA() { return Delete(u"a"); }

TEST(MessageQueue, PriorityRecordsJumpTheQueueNearestFirst) {
  // Peek picks the first record with a nonzero priority, or the front if there is none. With b,
  // delete a and clear queued, that gives 3:a, then 4:, then 0:b.
  const PeekOrderCase cases[] = {
      {"fifo", {TextA, TextB}, {"0:a", "0:b"}},
      {"clear behind two texts comes first", {TextA, TextB, ClearRequest}, {"4:", "0:a", "0:b"}},
      {"delete before clear: nearest priority first", {TextB, DeleteA, ClearRequest}, {"3:a", "4:", "0:b"}},
      {"priority records keep their own order", {ClearRequest, DeleteA, TextA}, {"4:", "3:a", "0:a"}},
  };
  for (const auto& c : cases) {
    fakes::FakeGlobalMemory memory;
    MessageQueue q(memory);
    for (auto make : c.pushed) q.Push(TextQueue, make());
    EXPECT_EQ(Drain(q, TextQueue), c.delivered) << c.name;
  }
}

TEST(MessageQueue, FrontRecordStaysQueuedAndValidUntilPopped) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  q.Push(TextQueue, Show(u"first"));
  q.Push(TextQueue, Show(u"second"));
  QueuedMessage* a = nullptr;
  ASSERT_TRUE(q.Peek(TextQueue, a));
  QueuedMessage* b = nullptr;
  ASSERT_TRUE(q.Peek(TextQueue, b));
  EXPECT_EQ(a, b);  // shown, not taken: the same record again
  EXPECT_EQ(q.Count(TextQueue), 2u);
  q.Push(TextQueue, Show(u"third"));  // appending never moves it
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(a->payload)), u"first");
  // From here on a and b must not be used; second and third remain.
  q.PopFront(TextQueue);
  EXPECT_EQ(q.Count(TextQueue), 2u);
}

TEST(MessageQueue, PeekWithARecordInHandLooksAtNothing) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  q.Push(TextQueue, ClearRequest());
  q.Push(ControlQueue, new QueuedMessage{kKindDetach, nullptr, 0});
  // The frame loop passes one pointer through the three queues in turn.
  QueuedMessage* record = nullptr;
  // The pointer must start null. Once it holds the clear request, the next two calls return false,
  // although the control queue has a record waiting.
  EXPECT_TRUE(q.Peek(TextQueue, record));
  EXPECT_FALSE(q.Peek(ControlQueue, record));
  EXPECT_FALSE(q.Peek(PictureQueue, record));
  EXPECT_EQ(q.Count(ControlQueue), 1u);
  q.Release(TextQueue, record);
  EXPECT_EQ(q.Count(TextQueue), 0u);
}

TEST(MessageQueue, IndicesOutsideTheThreeQueuesDoNothing) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  q.Push(TextQueue, TextA());
  for (int bad : {-1, 3, 1000}) {
    // Reset for each index, since a pointer already set would make Peek return false for a
    // different reason.
    QueuedMessage* r = nullptr;
    EXPECT_FALSE(q.Peek(bad, r));
    EXPECT_EQ(r, nullptr);
    q.PopFront(bad);
    q.Clear(bad);
  }
  EXPECT_EQ(q.Count(TextQueue), 1u);
  q.PopFront(ControlQueue);  // empty: nothing happens
  q.Clear(PictureQueue);
  EXPECT_EQ(q.Count(TextQueue), 1u);
}

TEST(MessageQueue, RemoveTextIsExactAndCaseSensitive) {
  struct Case {
    const char* name;
    std::vector<QueuedMessage* (*)()> pushed;
    std::u16string removed;
    std::vector<std::string> kept;
  };
  // Every match goes, not just the first: of x, clear, X, x both x records are removed, leaving 4:
  // and 0:X.
  const Case cases[] = {
      {"x, clear, X, x",
       {[] { return Show(u"x"); }, ClearRequest, [] { return Show(u"X"); }, [] { return Show(u"x"); }},
       u"x",
       {"4:", "0:X"}},
      {"prefixes and longer texts differ",
       {[] { return Show(u"xy"); }, [] { return Show(u"x"); }, [] { return Show(u""); }},
       u"x",
       {"0:xy", "0:"}},
      {"a delete request with the same text matches too",
       {[] { return Delete(u"x"); }, [] { return Show(u"y"); }},
       u"x",
       {"0:y"}},
      {"the empty text matches only empty texts",
       {[] { return Show(u""); }, ClearRequest, [] { return Show(u"a"); }},
       u"",
       {"4:", "0:a"}},
  };
  for (const auto& c : cases) {
    fakes::FakeGlobalMemory memory;
    MessageQueue q(memory);
    for (auto make : c.pushed) q.Push(TextQueue, make());
    q.RemoveText(c.removed.c_str());
    EXPECT_EQ(Drain(q, TextQueue), c.kept) << c.name;
  }
}

TEST(MessageQueue, PopFrontOfAPictureReleasesTheRecordOnly) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  q.Push(PictureQueue, Picture(memory, 100));
  QueuedMessage* r = nullptr;
  ASSERT_TRUE(q.Peek(PictureQueue, r));
  auto* block = static_cast<PictureBlock*>(r->payload);
  q.PopFront(PictureQueue);  // the image frame owns the block now
  // PopFront freed the record but not the block, so one block stays live until the test releases
  // it.
  EXPECT_EQ(memory.Live(), 1u);
  EXPECT_EQ(block->size, 100u);
  ReleasePictureBlock(memory, block);
  EXPECT_EQ(memory.Live(), 0u);
  EXPECT_EQ(memory.foreignFrees, 0);
}

TEST(MessageQueue, DestructionReleasesEverythingStillQueued) {
  fakes::FakeGlobalMemory memory;
  {
    MessageQueue q(memory);
    q.Push(PictureQueue, Picture(memory, 10));
    // malloc(0) may return null or a unique pointer, and the release has to cope with either.
    q.Push(PictureQueue, Picture(memory, 0));
    q.Push(TextQueue, TextA());
    auto* handle = static_cast<std::uint8_t*>(std::malloc(4));
    q.Push(ControlQueue, new QueuedMessage{kKindAttach, handle, 0});
    // Two, not four: only picture blocks are counted here, not the text or the handle.
    EXPECT_EQ(memory.Live(), 2u);
  }
  // Blocks back to their own allocator; texts, handles and picture data to
  // the C runtime heap (AddressSanitizer reports any leak or mismatch).
  EXPECT_EQ(memory.Live(), 0u);
  EXPECT_EQ(memory.foreignFrees, 0);
}

TEST(MessageQueue, ClearReleasesEachRecordOfThatQueueOnly) {
  fakes::FakeGlobalMemory memory;
  MessageQueue q(memory);
  q.Push(PictureQueue, Picture(memory, 5));
  q.Push(TextQueue, TextA());
  q.Push(TextQueue, ClearRequest());
  q.Clear(PictureQueue);
  // Unlike PopFront, Clear frees the picture block along with its record.
  EXPECT_EQ(memory.Live(), 0u);
  EXPECT_EQ(q.Count(TextQueue), 2u);
  q.Clear(TextQueue);
  EXPECT_EQ(q.Count(TextQueue), 0u);
}

}  // namespace
