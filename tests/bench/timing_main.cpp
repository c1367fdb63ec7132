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
#include <vector>

#include "channel/message_queue.h"
#include "channel/wire_decoder.h"
#include "channel/wire_encoder.h"
#include "fakes/fake_global_memory.h"
#include "layers/window_texels.h"
#include "../channel/wire_test_support.h"

using namespace belumira;

namespace {

using Clock = std::chrono::steady_clock;

// Median of `reps` timings of `run`, in microseconds.
double Median(int reps, const std::function<void()>& run) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto a = Clock::now();
    run();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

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

void Row(const char* what, const char* cache, double us, double bytes, double memcpyUs) {
  std::printf("%-44s %-5s %9.1f us %7.2f GB/s   memcpy %9.1f us   ratio %5.2f\n", what, cache, us,
              bytes / us / 1e3, memcpyUs, us / memcpyUs);
}

void KeyPass() {
  struct Size {
    const char* cache;
    std::uint32_t w, h;
    int buffers;  // pairs rotated through
  } sizes[] = {{"hot", 256, 256, 1}, {"cold", 1920, 1080, 8}};
  for (const Size& s : sizes) {
    const std::size_t bytes = std::size_t{s.w} * s.h * 4;
    std::vector<Buffer> sources, dests;
    for (int i = 0; i < s.buffers; ++i) {
      sources.emplace_back(bytes);
      dests.emplace_back(bytes);
    }
    int next = 0;
    const int reps = s.buffers == 1 ? 401 : 41;
    struct Variant {
      const char* name;
      std::function<void(const std::uint8_t*, std::uint8_t*)> run;
    } variants[] = {
        {"key pass, plain loop (keyed)",
         [&](const std::uint8_t* a, std::uint8_t* b) {
           CopyWindowTexelsPlain(a, s.w * 4, b, s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u);
         }},
#if BELUMIRA_TEXELS_SSE2
        {"key pass, SSE2, cached stores (keyed)",
         [&](const std::uint8_t* a, std::uint8_t* b) {
           CopyWindowTexelsSse2(a, s.w * 4, b, s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u, TexelStores::Cached);
         }},
        {"key pass, SSE2, streamed stores (keyed)",
         [&](const std::uint8_t* a, std::uint8_t* b) {
           CopyWindowTexelsSse2(a, s.w * 4, b, s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u,
                                TexelStores::Streaming);
         }},
#endif
        {"key pass, as shipped (keyed)",
         [&](const std::uint8_t* a, std::uint8_t* b) {
           CopyWindowTexels(a, s.w * 4, b, s.w * 4, s.w, s.h, ColorKeyMode::On, 0x00FF00u);
         }},
    };
    // Round robin, memcpy first, so the machine's noise falls on every variant
    // alike. Hot: each run follows an untimed one on the same buffers. Cold:
    // each run takes the next pair of buffers, last touched 128 MiB ago.
    std::vector<std::function<void(const std::uint8_t*, std::uint8_t*)>> runs{
        [&](const std::uint8_t* a, std::uint8_t* b) { std::memcpy(b, a, bytes); }};
    for (const auto& v : variants) runs.push_back(v.run);
    std::vector<std::vector<double>> times(runs.size());
    for (int rep = -3; rep < reps; ++rep) {  // three rounds to touch every page first
      for (std::size_t r = 0; r < runs.size(); ++r) {
        if (s.buffers == 1) runs[r](sources[0].data, dests[0].data);
        const auto a = Clock::now();
        runs[r](sources[next].data, dests[next].data);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - a).count();
        if (rep >= 0) times[r].push_back(us);
        next = (next + 1) % s.buffers;
      }
    }
    for (auto& t : times) std::sort(t.begin(), t.end());
    const double copy = times[0][times[0].size() / 2];
    char label[96];
    for (std::size_t v = 0; v < std::size(variants); ++v) {
      std::snprintf(label, sizeof label, "%s %ux%u", variants[v].name, s.w, s.h);
      Row(label, s.cache, times[v + 1][times[v + 1].size() / 2], static_cast<double>(bytes), copy);
    }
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
  const double copy = Median(101, [&] {
    for (const auto& m : messages) std::memcpy(reference.ReadBuffer(), m.data(), m.size());
  });
  const double decode = Median(101, [&] {
    WireDecoder decoder(memory);
    MessageQueue queues(memory);
    wiretest::DecodeIntoQueues(decoder, queues, enc.Key(), messages);
  });
  Row("wire decode, 1000 texts into the queue", "hot", decode, static_cast<double>(bytes), copy);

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
    freshTimes.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    std::free(fresh);
    ReleasePictureBlock(memory, block);
    delete r.record;
  }
  std::sort(decodeTimes.begin(), decodeTimes.end());
  std::sort(copyTimes.begin(), copyTimes.end());
  std::sort(freshTimes.begin(), freshTimes.end());
  Row("wire decode, 8 MiB picture in 64 KiB reads", "warm", decodeTimes[10], static_cast<double>(kPicture),
      copyTimes[10]);
  Row("  the same, memcpy into fresh memory", "cold", decodeTimes[10], static_cast<double>(kPicture), freshTimes[10]);
}

}  // namespace

int main() {
  std::printf("Hot loops as built (%s), median of repetitions, one run; memcpy of the same bytes, same buffers\n",
              sizeof(void*) == 4 ? "i686" : "x86-64");
  KeyPass();
  WireDecode();
  return 0;
}
