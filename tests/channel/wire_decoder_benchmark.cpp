// Messages and picture bytes through the decoder, each beside a plain memcpy
// of the same bytes (what the pipe read itself costs at least).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/message_queue.h"
#include "channel/wire_decoder.h"
#include "channel/wire_encoder.h"
#include "fakes/fake_global_memory.h"
#include "wire_test_support.h"

using namespace belumira;

namespace {

using wiretest::TextMessages;

// The messages are scrambled once, before timing, from the encoder's starting window. They
// therefore decode only from a decoder in its starting state, which is why each iteration builds a
// new decoder and feeds it the key block again.
void BM_DecodeTextMessages(benchmark::State& state) {
  fakes::FakeGlobalMemory memory;
  WireEncoder enc(wiretest::TestKey());
  const auto messages = TextMessages(enc, 1000);
  // Counts the text messages alone. The 256 key bytes each iteration also decodes are left out, so
  // the byte rate compares directly with the memcpy timing.
  std::size_t bytes = 0;
  for (const auto& m : messages) bytes += m.size();
  state.SetLabel("vs BM_MemcpyTextMessages");
  for (auto _ : state) {
    WireDecoder decoder(memory);
    MessageQueue queues(memory);
    wiretest::DecodeIntoQueues(decoder, queues, enc.Key(), messages);
    benchmark::DoNotOptimize(queues.Count(TextQueue));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DecodeTextMessages);

void BM_MemcpyTextMessages(benchmark::State& state) {
  WireEncoder enc(wiretest::TestKey());
  const auto messages = TextMessages(enc, 1000);
  std::size_t bytes = 0;
  for (const auto& m : messages) bytes += m.size();
  std::uint8_t buffer[wire::kReceiveBuffer];
  for (auto _ : state) {
    for (const auto& m : messages) {
      std::memcpy(buffer, m.data(), m.size());
      // Every copy lands in the same buffer. Without this pair the compiler could drop a copy that
      // the next one overwrites.
      benchmark::DoNotOptimize(buffer);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyTextMessages);

// The picture must be a whole number of chunks, since the loops always copy a full one: 4 MiB / 64
// KiB = 64 reads.
constexpr std::size_t kPicture = 4u << 20;
constexpr std::size_t kChunk = 64u << 10;

// One decoder serves all iterations, so the key goes in once, outside the timing. Each header
// moves the window, so it has to be encoded afresh inside the loop; a stored header would be
// scrambled for a window the decoder has already left.
void BM_DecodePictureData(benchmark::State& state) {
  fakes::FakeGlobalMemory memory;
  WireEncoder enc(wiretest::TestKey());
  const std::vector<std::uint8_t> data(kPicture, 0x5A);
  WireDecoder decoder(memory);
  std::memcpy(decoder.ReadBuffer(), enc.Key().data(), wire::kKeyBlockSize);
  decoder.Received(wire::kKeyBlockSize);
  state.SetLabel("vs BM_MemcpyPictureData");
  for (auto _ : state) {
    const auto header = enc.Picture(0, 0, static_cast<std::uint32_t>(kPicture));
    std::memcpy(decoder.ReadBuffer(), header.data(), header.size());
    decoder.Received(header.size());
    // Overwritten by each read. Only the 64th completes the picture and brings the record, so
    // r.record may be used only after the loop.
    WireDecoder::Result r;
    for (std::size_t at = 0; at < kPicture; at += kChunk) {
      std::memcpy(decoder.ReadBuffer(), data.data() + at, kChunk);  // the pipe read lands here
      r = decoder.Received(kChunk);
    }
    benchmark::DoNotOptimize(r.record);
    // The record is never queued, so the loop owns it. The block goes first because its pointer is
    // read from the record.
    ReleasePictureBlock(memory, static_cast<PictureBlock*>(r.record->payload));
    delete r.record;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPicture));
}
BENCHMARK(BM_DecodePictureData);

void BM_MemcpyPictureData(benchmark::State& state) {
  const std::vector<std::uint8_t> data(kPicture, 0x5A);
  for (auto _ : state) {
    // A fresh buffer from the same heap, as the decoder's picture gets.
    auto* target = static_cast<std::uint8_t*>(std::malloc(kPicture));
    benchmark::DoNotOptimize(target);  // escapes before the copies, so none may go
    for (std::size_t at = 0; at < kPicture; at += kChunk) std::memcpy(target + at, data.data() + at, kChunk);
    benchmark::ClobberMemory();
    std::uint8_t last = target[kPicture - 1];
    benchmark::DoNotOptimize(last);
    // Freed inside the timing, as the decoding loop releases its block there too.
    std::free(target);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPicture));
}
BENCHMARK(BM_MemcpyPictureData);

}  // namespace
