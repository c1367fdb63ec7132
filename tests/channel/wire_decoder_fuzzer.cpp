// Fuzzes the receiving side of the wire format. Input: a mode byte, then
// messages as [length low, length high, bytes...]; length 0xFFFF starts a new
// connection. In assisted mode (mode bit 0) the next 256 bytes are the key
// block and every message is scrambled for the decoder as a sender would,
// so the fuzzer reaches the texts and the picture path; picture data is
// passed in the clear. Otherwise every byte reaches the decoder as it is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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

class Session {
 public:
  Session() : m_decoder(m_memory), m_queues(m_memory) {}

  void Feed(const std::uint8_t* bytes, std::size_t n) {
    if (m_decoder.InPictureData() && n > m_decoder.ReadSize()) {
      // The pipe would fail such a read (more data than asked for).
      m_decoder.AbandonPicture();
      NewConnection();
      return;
    }
    if (n > m_decoder.ReadSize()) n = m_decoder.ReadSize();  // a longer message fails its read
    if (n != 0) std::memcpy(m_decoder.ReadBuffer(), bytes, n);
    const bool wasMessage = !m_decoder.InPictureData() && !m_decoder.KeyExpected();
    const WireDecoder::Result r = m_decoder.Received(n);
    if (r.record != nullptr) {
      if (r.queue == PictureQueue) {
        const auto* block = static_cast<const PictureBlock*>(r.record->payload);
        Check(block != nullptr && block->size != 0 && block->size <= kMaxPictureBytesOnWire);
      } else if (r.record->payload != nullptr &&
                 (r.record->kind == kKindShowText || r.record->kind == kKindDeleteText)) {
        std::size_t units = 0;
        for (const char16_t* p = static_cast<const char16_t*>(r.record->payload); *p; ++p) ++units;
        Check(wasMessage && units + 1 <= n);
      }
      m_queues.Push(r.queue, r.record);
    }
    Check(!m_decoder.InPictureData() ? m_decoder.ReadSize() == wire::kReceiveBuffer
                                     : m_decoder.ReadSize() <= kMaxPictureBytesOnWire);
    Check(m_decoder.Offset() >= 0 && m_decoder.Offset() < wire::kOffsetModulus);
    if (r.endConnection) NewConnection();
    // Keep the queues small, as the frame loop would.
    if (m_queues.Count(TextQueue) > 64) m_queues.Clear(TextQueue);
    if (m_queues.Count(PictureQueue) > 4) m_queues.Clear(PictureQueue);
  }

  void NewConnection() {
    m_decoder.StartConnection();
    m_encoder.reset();
  }

  WireDecoder& Decoder() { return m_decoder; }
  std::unique_ptr<WireEncoder> m_encoder;

 private:
  fakes::FakeGlobalMemory m_memory;
  WireDecoder m_decoder;
  MessageQueue m_queues;
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Any allocation above the picture cap (plus room for the fuzzer's own)
  // is a finding.
  static std::vector<char*> args;
  static char limit[] = "-malloc_limit_mb=48";
  args.assign(*argv, *argv + *argc);
  args.push_back(limit);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool assisted = (data[0] & 1) != 0;
  std::size_t at = 1;
  Session session;
  wire::KeyBlock key{};
  auto startAssisted = [&] {
    if (size - at < key.size()) return false;
    std::memcpy(key.data(), data + at, key.size());
    at += key.size();
    session.Feed(key.data(), key.size());
    session.m_encoder = std::make_unique<WireEncoder>(key);
    return true;
  };
  if (assisted && !startAssisted()) return 0;
  while (size - at >= 2) {
    const std::size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    if (length == 0xFFFF) {
      session.NewConnection();
      if (assisted && !startAssisted()) return 0;
      continue;
    }
    const std::size_t n = length < size - at ? length : size - at;
    const std::uint8_t* bytes = data + at;
    at += n;
    if (assisted && session.m_encoder && !session.Decoder().InPictureData() && n >= 1 && n <= wire::kMaxMessage) {
      const std::vector<std::uint8_t> m = session.m_encoder->Message(bytes[0], bytes + 1, n - 1);
      session.Feed(m.data(), m.size());
    } else {
      session.Feed(bytes, n);
    }
  }
  return 0;
}
