/*
 * Checks the wire format's scrambling, then the decoder as a whole, by feeding it messages as
 * single pipe reads and looking at the records that reach the queues. Most decoder tests build a
 * Feed, send the key block first and then send what a WireEncoder with the same key produces.
 * Encoder and decoder each keep a window offset that moves with every scrambled message, so
 * messages must be sent once and in the order they were encoded. Many tests end with a plain text
 * for this reason: it reads correctly only if both sides still agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel/message_queue.h"
#include "channel/wire_decoder.h"
#include "fakes/fake_global_memory.h"
#include "wire_test_support.h"

using namespace belumira;

namespace {

using wiretest::TestKey;

// A decoder fed whole pipe messages, collecting what it produces.
struct Feed {
  // Declared first so that it outlives the decoder and the queues, which are both built on it.
  fakes::FakeGlobalMemory memory;
  WireDecoder decoder{memory};
  MessageQueue queues{memory};
  std::vector<WireDecoder::Result> results;

  // One call stands for one pipe read. An empty message skips the copy but still reaches Received,
  // so reads of zero bytes can be tested. The returned record already belongs to the queue and may
  // be inspected only until it is taken from there.
  WireDecoder::Result Send(const std::vector<std::uint8_t>& message) {
    EXPECT_LE(message.size(), decoder.ReadSize());
    if (!message.empty()) std::memcpy(decoder.ReadBuffer(), message.data(), message.size());
    WireDecoder::Result r = decoder.Received(message.size());
    if (r.record != nullptr) queues.Push(r.queue, r.record);
    results.push_back(r);
    return r;
  }
  std::u16string FrontText() {
    const PeekedMessage r = queues.Peek(TextQueue);
    if (!r) return u"<none>";
    return std::u16string(static_cast<const char16_t*>(r.Payload()));
  }
};

TEST(WireFormat, ScrambleUsesTenKeyBytesFromTheOffset) {
  wire::KeyBlock key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  // Scrambling zeros leaves the key bytes themselves, and as key[i] is i, the result lists the
  // indexes used. Twelve bytes are two more than the window, so the last two show it starting over
  // at 5.
  std::vector<std::uint8_t> bytes(12, 0);
  wire::Scramble(key, 5, bytes.data(), bytes.size());
  const std::vector<std::uint8_t> expected = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 5, 6};
  EXPECT_EQ(bytes, expected);
  // The highest offset stays inside the key block.
  std::vector<std::uint8_t> last(10, 0);
  wire::Scramble(key, 245, last.data(), last.size());
  EXPECT_EQ(last.back(), 254);
}

TEST(WireFormat, NextOffsetIsTheLastByteModulo246) {
  // Offsets run from 0 to 245, so 246 is the first last byte to wrap, and 255 gives 255 - 246 = 9.
  const std::pair<int, int> cases[] = {{0, 0}, {245, 245}, {246, 0}, {250, 4}, {255, 9}};
  for (auto [last, offset] : cases) EXPECT_EQ(wire::NextOffset(static_cast<std::uint8_t>(last)), offset) << last;
}

TEST(WireDecoder, FirstScrambledMessageStartsAtOffsetZeroThenFollowsTheLastByte) {
  Feed f;
  wire::KeyBlock key = TestKey();
  // Makes the scrambled last byte differ from its plain value 0 and exceed 245. The test thus
  // shows that the window follows the byte as sent, and that the modulo is applied.
  key[2] = 250;
  f.Send(wiretest::KeyMessage(key));
  EXPECT_EQ(f.decoder.Offset(), 0);
  // Scrambled by hand at offset 0: type 0, 'h', and a zero byte, which on the
  // pipe is key[2] = 250; the window then moves to 250 mod 246 = 4.
  f.Send({static_cast<std::uint8_t>(0 ^ key[0]), static_cast<std::uint8_t>('h' ^ key[1]), 250});
  EXPECT_EQ(f.decoder.Offset(), 4);
  EXPECT_EQ(f.FrontText(), u"h");
  // This text carries no zero byte, so the decoder has to end it by the message length.
  f.Send({static_cast<std::uint8_t>(0 ^ key[4]), static_cast<std::uint8_t>('x' ^ key[5])});
  EXPECT_EQ(f.FrontText(), u"x");
}

struct TextCase {
  const char* name;
  std::string body;  // UTF-8 as sent, after the type byte
  std::u16string queued;
};

// A sequence cut short gives one replacement for all its valid leading bytes, as E2 82 does at the
// end of a text. Bytes that cannot belong to a valid sequence give one each, so the surrogate ED
// A0 80 becomes three.
TEST(WireDecoder, TextsBecomeUtf16WithReplacementsForBadUtf8) {
  const TextCase cases[] = {
      {"only the type byte", "", u""},
      {"ascii", "News at ten", u"News at ten"},
      {"a zero byte ends the text", std::string("before\0after", 12), u"before"},
      {"two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", u"\u00E9\u20AC\U0001F3B5"},
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"surrogate half", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at the end", "ok\xE2\x82", u"ok\uFFFD"},
      {"truncated before ascii",
       "\xF0\x9F\x8E"
       "A",
       u"\uFFFD"
       "A"},
      {"bytes that never start a sequence", "\xFF\xFE", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    // A fresh connection for each case keeps one failure from shifting the window or the queue for
    // the next.
    Feed f;
    WireEncoder enc(TestKey());
    f.Send(wiretest::KeyMessage(enc.Key()));
    f.Send(enc.Text(c.body));
    EXPECT_EQ(f.FrontText(), c.queued) << c.name;
  }
}

TEST(WireDecoder, LongestTextsStayInsideTheirBuffer) {
  // 510 bytes that each become one replacement, and 4-byte forms that become
  // two units each: both fill the n + 1 units the record gets, no more.
  const std::string bodies[] = {std::string(510, '\x80'), [] {
                                  // Adds 127 four-byte forms, 508 bytes, and "ab" fills up to 510,
                                  // the longest body beside the type byte. That makes 127 x 2 + 2
                                  // = 256 units, while the other body makes 510.
                                  std::string s;
                                  while (s.size() + 4 <= 510) s += "\xF0\x9F\x8E\xB5";
                                  return s + "ab";
                                }()};
  for (const auto& body : bodies) {
    Feed f;
    WireEncoder enc(TestKey());
    f.Send(wiretest::KeyMessage(enc.Key()));
    f.Send(enc.Text(body));
    EXPECT_GE(f.FrontText().size(), 254u);  // AddressSanitizer guards the bound
  }
}

TEST(WireDecoder, EveryTypeGoesToItsQueueWithItsKindAndPriority) {
  Feed f;
  WireEncoder enc(TestKey(99));
  f.Send(wiretest::KeyMessage(enc.Key()));
  struct Expect {
    std::vector<std::uint8_t> message;
    int queue;
    std::int32_t kind;
    std::uint8_t priority;
  };
  // The messages are encoded here, in table order, each with the window the one before it left.
  // The loop must send them in the same order; moving or skipping one would garble those after it.
  const Expect cases[] = {
      {enc.Text("show"), TextQueue, kKindShowText, 0}, {enc.Attach(0x00C0FFEE), ControlQueue, kKindAttach, 0},
      {enc.Detach(), ControlQueue, kKindDetach, 0},    {enc.DeleteText("gone"), TextQueue, kKindDeleteText, 1},
      {enc.Clear(), TextQueue, kKindClearText, 1},
  };
  for (const auto& c : cases) {
    const auto r = f.Send(c.message);
    // Stops the test here on failure, as the checks below read through the pointer.
    ASSERT_NE(r.record, nullptr);
    EXPECT_EQ(r.queue, c.queue);
    EXPECT_EQ(r.record->kind, c.kind);
    EXPECT_EQ(r.record->priority, c.priority);
    EXPECT_FALSE(r.endConnection);
  }
  QueuedMessage* attach = nullptr;
  ASSERT_TRUE(f.queues.Peek(ControlQueue, attach));
  EXPECT_EQ(wire::ReadLE32(static_cast<const std::uint8_t*>(attach->payload)), 0x00C0FFEEu);
  QueuedMessage* del = nullptr;
  // The show text arrived first but has priority 0, so the delete overtakes it. Delete and clear
  // share priority 1, and the delete came earlier.
  ASSERT_TRUE(f.queues.Peek(TextQueue, del));  // priority records first, nearest first
  EXPECT_EQ(del->kind, kKindDeleteText);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(del->payload)), u"gone");
  f.queues.Release(TextQueue, del);
}

TEST(WireDecoder, UnknownAndShortMessagesAreDroppedButMoveTheWindow) {
  Feed f;
  WireEncoder enc(TestKey(3));
  f.Send(wiretest::KeyMessage(enc.Key()));
  const std::uint8_t body[3] = {1, 2, 3};
  for (std::uint8_t type : {6, 7, 200, 255}) {
    const auto r = f.Send(enc.Message(type, body, sizeof body));
    EXPECT_EQ(r.record, nullptr) << int(type);
    EXPECT_FALSE(r.endConnection);
  }
  // An attach without its 4 bytes and a picture header cut short: dropped.
  EXPECT_EQ(f.Send(enc.Message(wire::AttachMessage, body, 3)).fault, WireDecoder::Fault::ShortBody);
  EXPECT_EQ(f.Send(enc.Message(wire::PictureMessage, body, 3)).fault, WireDecoder::Fault::ShortBody);
  EXPECT_FALSE(f.decoder.InPictureData());
  // Encoder and decoder still agree on the window.
  f.Send(enc.Text("still in step"));
  // Readable only if all six dropped messages moved the decoder's window as they moved the
  // encoder's.
  EXPECT_EQ(f.FrontText(), u"still in step");
}

TEST(WireDecoder, KeyBlockMustBeExactly256Bytes) {
  for (std::size_t n : {1u, 255u, 257u, 511u}) {
    Feed f;
    // The length alone decides here; the bytes are arbitrary.
    const auto r = f.Send(std::vector<std::uint8_t>(n, 1));
    EXPECT_TRUE(r.endConnection) << n;
    EXPECT_EQ(r.fault, WireDecoder::Fault::NotAKeyBlock);
  }
  // A read of 512 bytes or none at all is no message: the key is still expected.
  Feed f;
  EXPECT_FALSE(f.Send(std::vector<std::uint8_t>(512, 1)).endConnection);
  EXPECT_FALSE(f.Send({}).endConnection);
  EXPECT_TRUE(f.decoder.KeyExpected());
}

TEST(WireDecoder, A512ByteMessageIsIgnoredAndKeepsTheWindow) {
  Feed f;
  WireEncoder enc(TestKey());
  f.Send(wiretest::KeyMessage(enc.Key()));
  f.Send(enc.Text("one"));
  // The offset is 1 here: the last byte of "one" is 'e' (101) scrambled with key[3] (100). Had the
  // large message counted, its last byte 0xAB would have moved the window to 171.
  const int before = f.decoder.Offset();
  std::vector<std::uint8_t> big(512, 0xAB);
  const auto r = f.Send(big);
  EXPECT_EQ(r.record, nullptr);
  EXPECT_EQ(f.decoder.Offset(), before);
  f.Send(enc.Text("two"));
  EXPECT_EQ(f.FrontText(), u"one");
  EXPECT_EQ(f.FrontText(), u"two");
}

TEST(WireDecoder, PictureOfSizeZeroQueuesNothingAndExpectsNoData) {
  Feed f;
  WireEncoder enc(TestKey());
  f.Send(wiretest::KeyMessage(enc.Key()));
  const auto r = f.Send(enc.Picture(64, 32, 0));
  EXPECT_EQ(r.record, nullptr);
  EXPECT_FALSE(f.decoder.InPictureData());
  EXPECT_EQ(f.memory.Live(), 0u);
  // Had the decoder gone on waiting for picture data, it would have taken this message as such and
  // queued no text.
  f.Send(enc.Text("next"));
  EXPECT_EQ(f.FrontText(), u"next");
}

TEST(WireDecoder, PictureInThreeDataMessagesIsQueuedOnceAfterTheThird) {
  Feed f;
  WireEncoder enc(TestKey());
  f.Send(wiretest::KeyMessage(enc.Key()));
  std::vector<std::uint8_t> data(1500);
  // The pattern repeats every 256 bytes. The parts start at 700 and 1400, neither a multiple of
  // 256, so a part stored at the start of the block instead of its own place would show.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  f.Send(enc.Picture(320, 240, 1500));
  ASSERT_TRUE(f.decoder.InPictureData());
  EXPECT_EQ(f.decoder.ReadSize(), 1500u);
  const std::size_t cuts[] = {0, 700, 1400, 1500};
  for (int part = 0; part < 3; ++part) {
    std::vector<std::uint8_t> chunk(data.begin() + cuts[part], data.begin() + cuts[part + 1]);
    const auto r = f.Send(chunk);  // in the clear
    EXPECT_EQ(r.record != nullptr, part == 2) << part;
  }
  EXPECT_EQ(f.queues.Count(PictureQueue), 1u);
  QueuedMessage* r = nullptr;
  ASSERT_TRUE(f.queues.Peek(PictureQueue, r));
  auto* block = static_cast<PictureBlock*>(r->payload);
  EXPECT_EQ(block->width, 320u);
  EXPECT_EQ(block->height, 240u);
  ASSERT_EQ(block->size, 1500u);
  EXPECT_EQ(std::vector<std::uint8_t>(block->data, block->data + 1500), data);
  // The data moved no window: the next scrambled message decodes.
  f.Send(enc.Text("after"));
  EXPECT_EQ(f.FrontText(), u"after");
}

TEST(WireDecoder, PictureSizesAboveTheCapOrWithoutMemoryEndTheConnection) {
  struct Case {
    const char* name;
    std::uint32_t size;
    bool memoryFails;
    WireDecoder::Fault fault;
  };
  // The second size is the largest the 32-bit field can hold. Adding even a small block header to
  // it in 32 bits would wrap round to a tiny allocation, so the cap has to be checked first.
  const Case cases[] = {
      {"one byte over the cap", kMaxPictureBytesOnWire + 1, false, WireDecoder::Fault::PictureTooLarge},
      {"4 GiB - 1", 0xFFFFFFFFu, false, WireDecoder::Fault::PictureTooLarge},
      {"block refused", 1000, true, WireDecoder::Fault::PictureNoMemory},
  };
  for (const auto& c : cases) {
    Feed f;
    WireEncoder enc(TestKey());
    f.Send(wiretest::KeyMessage(enc.Key()));
    // Set after the key block is sent, so that the refusal meets the picture's own block.
    f.memory.failNext = c.memoryFails;
    const auto r = f.Send(enc.Picture(1, 1, c.size));
    EXPECT_TRUE(r.endConnection) << c.name;
    EXPECT_EQ(r.fault, c.fault) << c.name;
    EXPECT_EQ(r.value, c.size) << c.name;
    EXPECT_FALSE(f.decoder.InPictureData());
    EXPECT_EQ(f.memory.Live(), 0u);
  }
}

TEST(WireDecoder, ANewConnectionDropsAnUnfinishedPictureAndWantsANewKey) {
  Feed f;
  WireEncoder enc(TestKey());
  f.Send(wiretest::KeyMessage(enc.Key()));
  f.Send(enc.Picture(0, 0, 100));
  f.Send(std::vector<std::uint8_t>(40, 9));
  // 40 of the 100 bytes have arrived, so the block still belongs to the decoder and no queue would
  // free it.
  EXPECT_EQ(f.memory.Live(), 1u);
  f.decoder.StartConnection();
  EXPECT_EQ(f.memory.Live(), 0u);
  EXPECT_TRUE(f.decoder.KeyExpected());
  EXPECT_EQ(f.decoder.Offset(), wire::kStartOffset);
  EXPECT_EQ(f.queues.Count(PictureQueue), 0u);
}

TEST(WireEncoder, RefusesMessagesLongerThan511Bytes) {
  WireEncoder enc(TestKey());
  EXPECT_EQ(enc.Text(std::string(510, 'a')).size(), 511u);
  const int offset = enc.Offset();
  // With the type byte this would be 512 bytes. The refused message is never sent, so the
  // encoder's window must stay put, or the next message would be scrambled for a window the
  // decoder does not have.
  EXPECT_TRUE(enc.Text(std::string(511, 'a')).empty());
  EXPECT_EQ(enc.Offset(), offset);
}

}  // namespace
