// Fuzzes the pipe stream into the queues and the frame loop's side of them:
// messages as a sender would scramble them, floods, new connections, and
// frame steps that accept or refuse the front text, interleaved as the
// input says. After every step the queues must be within their bounds and
// every picture block accounted for (AddressSanitizer reports the rest).
//
// Input: a key seed byte, then steps; the low 3 bits of a step byte pick it:
//   0 message: [length][type][body...], scrambled for the decoder
//   1 picture: [size lo][size hi], size << 10 when bit 3 is set; the data
//     follows at once in messages of up to 64 KiB (its bytes do not matter)
//   2 repeat the last message or picture [count] x 4 times (floods)
//   3 frame step; bit 3 set: the ticker refuses the text; bit 4 set:
//     pictures arrive while the frame loop hands one on
//   4 new connection
//   5 Clear of queue (bits 3-4) % 3
//   6 raw bytes to the decoder: [length][bytes...] (the stream desynchronised)
//   7 delete request for the one-letter text [letter]
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/message_queue.h"
#include "channel/wire_decoder.h"
#include "channel/wire_encoder.h"
#include "fakes/fake_global_memory.h"

using namespace belumira;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

class Stream {
 public:
  explicit Stream(std::uint8_t seed) : m_decoder(m_memory), m_queues(m_memory) {
    for (std::size_t i = 0; i < m_key.size(); ++i) m_key[i] = static_cast<std::uint8_t>(seed * 7 + i * 31);
    Connect();
  }
  ~Stream() {
    m_queues.Clear(TextQueue);
    m_queues.Clear(ControlQueue);
    m_queues.Clear(PictureQueue);
    m_decoder.AbandonPicture();
    Check(m_memory.Live() == 0 && m_memory.foreignFrees == 0);
  }

  void Connect() {
    m_decoder.StartConnection();
    m_encoder = WireEncoder(m_key);
    Feed(m_key.data(), m_key.size());
  }

  void Message(std::uint8_t type, const std::uint8_t* body, std::size_t n) {
    m_last.assign(1, type);
    m_last.insert(m_last.end(), body, body + n);
    m_lastPicture = 0;
    const std::vector<std::uint8_t> sent = m_encoder.Message(type, body, n);
    if (!sent.empty()) Feed(sent.data(), sent.size());
  }

  void Picture(std::uint32_t size) {
    m_lastPicture = size;
    const std::vector<std::uint8_t> header = m_encoder.Picture(0, 0, size);
    Feed(header.data(), header.size());
    // The data, in the clear; what it says does not matter to the queues.
    while (m_decoder.InPictureData()) {
      std::size_t n = m_decoder.ReadSize();
      if (n > 65536) n = 65536;
      Received(n);
    }
  }

  void Repeat(int times) {
    // A few pictures reach every picture bound; more would only be slow.
    if (m_lastPicture != 0 && times > 8) times = 8;
    for (int i = 0; i < times; ++i) {
      if (m_lastPicture != 0) {
        Picture(m_lastPicture);
      } else if (!m_last.empty()) {
        // The same message again, scrambled with the window as it is now.
        const std::vector<std::uint8_t> plain = m_last;
        Message(plain[0], plain.data() + 1, plain.size() - 1);
      }
    }
  }

  void Raw(const std::uint8_t* bytes, std::size_t n) { Feed(bytes, n); }

  void FrameStep(bool refuseText, bool floodDuringHandOver) {
    if (PeekedMessage record = m_queues.Peek(TextQueue)) {
      const auto* text = static_cast<const char16_t*>(record.Payload());
      if (record.Kind() == kKindShowText && refuseText) {
        record.KeepForNextFrame();  // a refused text holds back only the text step
      } else {
        if (record.Kind() == kKindDeleteText && text != nullptr) m_queues.RemoveText(text);
        const bool clear = record.Kind() == kKindClearText;
        record = PeekedMessage();  // done with
        if (clear) m_queues.Clear(TextQueue);
        return;
      }
    }
    if (PeekedMessage record = m_queues.Peek(ControlQueue)) return;
    if (PeekedMessage record = m_queues.Peek(PictureQueue)) {
      // A flood during the hand-over must not drop the block being handed.
      const void* const shown = record.Payload();
      if (floodDuringHandOver)
        for (int i = 0; i < 6; ++i) Picture(1000);
      Check(record.Payload() == shown);
      // The image frame takes the block and, here, is done with it at once.
      auto* block = static_cast<PictureBlock*>(record.TakePayload());
      Check(block != nullptr && block->size != 0);
      ReleasePictureBlock(m_memory, block);
    }
  }

  void Clear(int queue) { m_queues.Clear(queue); }

  void CheckBounds() {
    Check(m_queues.Count(TextQueue) <= MessageQueue::kMaxWaitingTexts + 1);
    Check(m_queues.Count(ControlQueue) <= MessageQueue::kMaxWaitingControls);
    Check(m_queues.Count(PictureQueue) <= MessageQueue::kMaxWaitingPictures);
    Check(m_queues.WaitingPictureBytes() <= MessageQueue::kMaxWaitingPictureBytes);
    // Every block is in the queue or still arriving: none lost, none kept.
    Check(m_memory.Live() == m_queues.Count(PictureQueue) + (m_decoder.InPictureData() ? 1 : 0));
  }

 private:
  void Feed(const std::uint8_t* bytes, std::size_t n) {
    if (n > m_decoder.ReadSize()) {
      // The pipe fails such a read: the connection ends.
      Connect();
      return;
    }
    if (n != 0) std::memcpy(m_decoder.ReadBuffer(), bytes, n);
    Received(n);
  }
  void Received(std::size_t n) {
    const WireDecoder::Result r = m_decoder.Received(n);
    if (r.record != nullptr) m_queues.Push(r.queue, r.record);
    if (r.endConnection) Connect();
  }

  fakes::FakeGlobalMemory m_memory;
  wire::KeyBlock m_key{};
  WireDecoder m_decoder;
  MessageQueue m_queues;
  WireEncoder m_encoder{wire::KeyBlock{}};
  std::vector<std::uint8_t> m_last;  // the last message, type and body unscrambled
  std::uint32_t m_lastPicture = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Stream stream(data[0]);
  std::size_t at = 1;
  auto byte = [&](std::uint8_t& out) {
    if (at >= size) return false;
    out = data[at++];
    return true;
  };
  std::uint8_t step = 0;
  while (byte(step)) {
    std::uint8_t a = 0, b = 0;
    switch (step & 7) {
      case 0: {
        std::uint8_t length = 0;
        if (!byte(length) || length == 0) break;
        std::uint8_t type = 0;
        if (!byte(type)) break;
        const std::size_t n = length - 1u < size - at ? length - 1u : size - at;
        stream.Message(type, data + at, n);
        at += n;
        break;
      }
      case 1:
        if (!byte(a) || !byte(b)) break;
        stream.Picture(static_cast<std::uint32_t>(a | b << 8) << ((step & 8) ? 10 : 0));
        break;
      case 2:
        if (byte(a)) stream.Repeat(a * 4);
        break;
      case 3:
        stream.FrameStep((step & 8) != 0, (step & 16) != 0);
        break;
      case 4:
        stream.Connect();
        break;
      case 5:
        stream.Clear(((step >> 3) & 3) % 3);
        break;
      case 6: {
        std::uint8_t length = 0;
        if (!byte(length)) break;
        const std::size_t n = length < size - at ? length : size - at;
        stream.Raw(data + at, n);
        at += n;
        break;
      }
      case 7: {
        if (!byte(a)) break;
        const std::uint8_t body[1] = {a};
        stream.Message(wire::DeleteTextMessage, body, 1);
        break;
      }
    }
    stream.CheckBounds();
  }
  return 0;
}
