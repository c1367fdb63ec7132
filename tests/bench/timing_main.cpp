// belumira_timing: the hot loops as built, beside memcpy of the same bytes at
// the same buffer placement, hot (buffers that stay in the caches) and cold
// (a rotation of buffers far larger than the caches). Built in both
// configurations: under Wine it measures the i686 code the DLL ships.
// Prints one table; every ratio is against the memcpy of the same run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../channel/wire_test_support.h"
#include "channel/message_queue.h"
#include "channel/wire_decoder.h"
#include "channel/wire_encoder.h"
#include "fakes/fake_global_memory.h"
#include "layers/window_texels.h"
#include "support/alternated_timing.h"

using namespace belumira;

namespace {

using Clock = std::chrono::steady_clock;

// 16-byte aligned, as a DIB section's bits and a locked texture are.
struct Buffer {
  explicit Buffer(std::size_t n) : storage(n + 64) {
    const auto at = reinterpret_cast<std::uintptr_t>(storage.data());
    data = storage.data() + ((64 - (at & 63)) & 63);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  }
  std::vector<std::uint8_t> storage;
  std::uint8_t* data;
};

void KeyPass() {
  struct Size {
    const char* cache;
    std::uint32_t w, h;
    int buffers;  // pairs rotated through
  } sizes[] = {{"hot", 256, 256, 1}, {"hot", 640, 480, 1}, {"cold", 1920, 1080, 8}};
  for (const Size& s : sizes) {
    const std::size_t bytes = std::size_t{s.w} * s.h * 4;
    std::vector<Buffer> sources, dests;
    for (int i = 0; i < s.buffers; ++i) {
      sources.emplace_back(bytes);
      dests.emplace_back(bytes);
    }
    int next = 0;
    auto src = [&] { return sources[next].data; };
    auto dst = [&] { return dests[next].data; };
    std::vector<std::pair<std::string, std::function<void()>>> variants = {
      {"key pass, plain loop (keyed)",
       [&] { CopyWindowTexelsPlain(src(), s.w * 4, dst(), s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u); }},
#if BELUMIRA_TEXELS_SSE2
      {"key pass, SSE2, cached stores (keyed)",
       [&] {
         CopyWindowTexelsSse2(src(), s.w * 4, dst(), s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u,
                              TexelStores::Cached);
       }},
      {"key pass, SSE2, streamed stores (keyed)",
       [&] {
         CopyWindowTexelsSse2(src(), s.w * 4, dst(), s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u,
                              TexelStores::Streaming);
       }},
#endif
      {"key pass, AVX2, cached stores (keyed)",
       [&] { CopyWindowTexelsAvx2(src(), s.w * 4, dst(), s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u); }},
      {"key pass, as shipped (keyed)",
       [&] { CopyWindowTexels(src(), s.w * 4, dst(), s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u); }},
      {"key pass, as shipped (key off)",
       [&] { CopyWindowTexels(src(), s.w * 4, dst(), s.w * 4, s.w, s.h, ColorKeyMode::Off, 0x00FF00u); }},
    };
    // Hot: every run on the same buffers. Cold: each run takes the next
    // pair, last touched 128 MiB ago.
    std::vector<std::function<void()>> runs{[&] {
      std::memcpy(dst(), src(), bytes);
      bench::KeepObservable(dst(), bytes);
    }};
    for (const auto& v : variants) runs.push_back(v.second);
    const int reps = s.buffers == 1 ? 81 : 9;
    // Hot: each run follows an untimed one of its own (a streamed store
    // leaves the buffer out of the caches for whatever runs next).
    const bool hot = s.buffers == 1;
    const auto results = bench::RunAlternated(runs, 5, reps, [&](std::size_t i) {
      if (hot)
        runs[i]();
      else
        next = (next + 1) % s.buffers;
    });
    char size[32];
    std::snprintf(size, sizeof size, " %ux%u", s.w, s.h);
    for (std::size_t v = 0; v < variants.size(); ++v)
      bench::PrintRow(variants[v].first + size, s.cache, results[v + 1]);
  }
}

void WireDecode() {
  fakes::FakeGlobalMemory memory;
  WireEncoder enc(wiretest::TestKey());
  const auto messages = wiretest::TextMessages(enc, 1000);
  std::size_t bytes = 0;
  for (const auto& m : messages) bytes += m.size();
  // The reference lands every message in the decoder's own read buffer, as
  // the pipe read does.
  WireDecoder reference(memory);
  const auto texts = bench::RunAlternated({[&] {
                                             for (const auto& m : messages) {
                                               std::memcpy(reference.ReadBuffer(), m.data(), m.size());
                                               bench::KeepObservable(reference.ReadBuffer(), m.size());
                                             }
                                           },
                                           [&] {
                                             WireDecoder decoder(memory);
                                             MessageQueue queues(memory);
                                             wiretest::DecodeIntoQueues(decoder, queues, enc.Key(), messages);
                                           }},
                                          5, 21, nullptr);
  bench::PrintRow("wire decode, 1000 texts into the queue", "hot", texts[1]);
  (void)bytes;

  // Picture data: through the decoder into its picture block, against memcpy
  // of the same chunks into that same block afterwards (the block is fresh
  // for the decoder, already touched for the reference: the cold column).
  constexpr std::size_t kPicture = 8u << 20, kChunk = 64u << 10;
  const std::vector<std::uint8_t> data(kPicture, 0x5A);
  std::vector<double> decodeTimes, copyTimes, freshTimes;
  for (int rep = 0; rep < 21; ++rep) {
    WireEncoder pictureEncoder(wiretest::TestKey());  // a connection's offsets start afresh
    WireDecoder decoder(memory);
    std::memcpy(decoder.ReadBuffer(), enc.Key().data(), wire::kKeyBlockSize);
    decoder.Received(wire::kKeyBlockSize);
    const auto header = pictureEncoder.Picture(0, 0, static_cast<std::uint32_t>(kPicture));
    std::memcpy(decoder.ReadBuffer(), header.data(), header.size());
    decoder.Received(header.size());
    WireDecoder::Result r;
    auto a = Clock::now();
    for (std::size_t at = 0; at < kPicture; at += kChunk) {
      std::memcpy(decoder.ReadBuffer(), data.data() + at, kChunk);
      r = decoder.Received(kChunk);
    }
    decodeTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    if (r.record == nullptr) {
      std::printf("wire decode: the picture was not taken\n");
      return;
    }
    auto* block = static_cast<PictureBlock*>(r.record->payload);
    // The decoder has the pipe read straight into the block: the reference
    // is the same reads into the same block.
    a = Clock::now();
    for (std::size_t at = 0; at < kPicture; at += kChunk) std::memcpy(block->data + at, data.data() + at, kChunk);
    copyTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    // And into fresh memory, whose pages are touched for the first time as
    // the decoder's block's are.
    auto* fresh = static_cast<std::uint8_t*>(std::malloc(kPicture));
    a = Clock::now();
    for (std::size_t at = 0; at < kPicture; at += kChunk) std::memcpy(fresh + at, data.data() + at, kChunk);
    bench::KeepObservable(fresh, kPicture);  // else the copy into memory freed unread may go
    freshTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    std::free(fresh);
    ReleasePictureBlock(memory, block);
    delete r.record;
  }
  // Each repetition ran the three in turn: a ratio per repetition, in
  // rounds of seven.
  auto row = [&](const char* what, const char* cache, const std::vector<double>& reference) {
    bench::AlternatedResult r;
    r.medianUs = bench::MedianOf(decodeTimes);
    r.referenceUs = bench::MedianOf(reference);
    std::vector<double> ratios;
    for (std::size_t at = 0; at + 7 <= decodeTimes.size(); at += 7)
      ratios.push_back(bench::MedianOf({decodeTimes.begin() + at, decodeTimes.begin() + at + 7}) /
                       bench::MedianOf({reference.begin() + at, reference.begin() + at + 7}));
    r.ratio = bench::MedianOf(ratios);
    r.ratioLow = *std::min_element(ratios.begin(), ratios.end());
    r.ratioHigh = *std::max_element(ratios.begin(), ratios.end());
    bench::PrintRow(what, cache, r);
  };
  row("wire decode, 8 MiB picture in 64 KiB reads", "warm", copyTimes);
  row("  the same, memcpy into fresh memory", "cold", freshTimes);
}

}  // namespace

int main() {
  std::printf("Hot loops as built (%s); each in turn with memcpy of the same bytes and buffers, 5 rounds\n",
              sizeof(void*) == 4 ? "i686" : "x86-64");
  bench::PrintHeader("memcpy, same bytes and buffers");
  KeyPass();
  WireDecode();
  return 0;
}
