// The camera's per-sample copies as built for the DLL (i686, run under Wine):
// each copy loop beside a memcpy of the same destination bytes at the same
// buffer placement, in the same run and in turn with it (see
// tests/support/alternated_timing.h), hot (the same buffers every time) and
// cold (a ring of buffers larger than the last-level cache). Not a test: a
// measurement.
//
//   belumira_capture_rows_timing.exe [repetitions per round]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "capture/sample_rows.h"
#include "layers/capture_rows.h"
#include "tests/support/alternated_timing.h"

namespace {

using namespace belumira;

constexpr std::size_t kColdBytes = std::size_t{96} << 20;
constexpr int kRounds = 5;

struct Ring {
  Ring(std::size_t srcBytes, std::size_t dstBytes, bool cold) : srcBytes(srcBytes), dstBytes(dstBytes) {
    count = cold ? std::max<std::size_t>(2, kColdBytes / (srcBytes + dstBytes)) : 1;
    src.assign(srcBytes * count + 64, 0x5A);
    dst.assign(dstBytes * count + 64, 0);
  }
  const std::uint8_t* Src() const { return src.data() + slot * srcBytes; }
  std::uint8_t* Dst() { return dst.data() + slot * dstBytes; }
  void Next() { slot = (slot + 1) % count; }
  std::size_t srcBytes, dstBytes, count, slot = 0;
  std::vector<std::uint8_t> src, dst;
};

// The reference and the loops in turn; a cold ring moves on before each run.
void Measure(Ring& ring, bool cold, int repetitions, const std::function<void()>& reference,
             const std::vector<std::pair<std::string, std::function<void()>>>& loops) {
  std::vector<std::function<void()>> runs{reference};
  for (const auto& l : loops) runs.push_back(l.second);
  // Hot: each run follows an untimed one of its own on the same buffers.
  const auto results = bench::RunAlternated(runs, kRounds, repetitions, [&](std::size_t i) {
    if (cold)
      ring.Next();
    else
      runs[i]();
  });
  for (std::size_t i = 0; i < loops.size(); ++i) bench::PrintRow(loops[i].first, cold ? "cold" : "hot", results[i + 1]);
}

const char* LoopName(RowLoop loop) {
  switch (loop) {
    case RowLoop::Plain:
      return "plain";
    case RowLoop::Sse2:
      return "sse2";
    case RowLoop::Ssse3:
      return "ssse3";
    case RowLoop::Avx512:
      return "avx512";
    case RowLoop::Auto:
      return "auto";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 11;
  std::printf("Camera copies as built (%s); %d rounds of %d, every loop in turn with memcpy of the same bytes\n",
              sizeof(void*) == 4 ? "i686" : "x86-64", kRounds, repetitions);
  bench::PrintHeader("memcpy, same bytes and buffers");
  for (const auto& [w, h] : {std::pair<int, int>{640, 480}, {1920, 1080}})
    for (bool cold : {false, true}) {
      for (std::uint16_t bits : {24, 32}) {
        CaptureFormat f;
        f.width = w;
        f.height = h;
        f.bitCount = bits;
        const std::size_t srcBytes = CapturePictureBytes(f), texelBytes = std::size_t(w) * 4 * h;
        Ring ring(srcBytes, texelBytes, cold);
        // The texel bytes written from the sample's bytes (the last quarter of
        // a 24-bit picture's texels read the sample again).
        auto copy = [&] {
          std::memcpy(ring.Dst(), ring.Src(), std::min(srcBytes, texelBytes));
          if (texelBytes > srcBytes) std::memcpy(ring.Dst() + srcBytes, ring.Src(), texelBytes - srcBytes);
          bench::KeepObservable(ring.Dst(), texelBytes);
        };
        std::vector<std::pair<std::string, std::function<void()>>> loops;
        for (RowLoop loop : {RowLoop::Plain, RowLoop::Sse2, RowLoop::Ssse3}) {
          if (!RowLoopAvailable(loop)) continue;
          char name[64];
          std::snprintf(name, sizeof name, "upload %dx%d %d-bit %s", w, h, bits, LoopName(loop));
          loops.emplace_back(name, [&, loop] {
            CopyCaptureRows(ring.Src(), f, ring.Dst(), std::size_t(w) * 4, static_cast<std::uint32_t>(w),
                            static_cast<std::uint32_t>(h), loop);
          });
        }
        Measure(ring, cold, repetitions, copy, loops);
      }
      CaptureFormat f;
      f.width = w;
      f.height = h;
      f.bitCount = 24;
      const std::size_t bytes = CapturePictureBytes(f), stride = CaptureRowStride(f);
      Ring ring(bytes, bytes, cold);
      auto copy = [&] {
        std::memcpy(ring.Dst(), ring.Src(), bytes);
        bench::KeepObservable(ring.Dst(), bytes);
      };
      std::vector<std::pair<std::string, std::function<void()>>> loops;
      // What the hardware gives a row order alone: memcpy of each row, taken
      // bottom-up (the top-bottom flip with nothing of ours in it).
      char name[64];
      std::snprintf(name, sizeof name, "sample %dx%d rows bottom-up, memcpy each", w, h);
      loops.emplace_back(name, [&] {
        for (int y = 0; y < h; ++y) std::memcpy(ring.Dst() + y * stride, ring.Src() + (h - 1 - y) * stride, stride);
        bench::KeepObservable(ring.Dst(), bytes);
      });
      for (std::int32_t flip : {0, 4, 6, 2})
        for (RowLoop loop : {RowLoop::Plain, RowLoop::Sse2, RowLoop::Ssse3, RowLoop::Avx512}) {
          if (!RowLoopAvailable(loop) || (flip == 0 && loop != RowLoop::Plain)) continue;
          char name[64];
          std::snprintf(name, sizeof name, "sample %dx%d flip %d %s", w, h, flip, LoopName(loop));
          loops.emplace_back(name, [&, flip, loop] {
            CopySampleRows(ring.Src(), stride, ring.Dst(), stride, static_cast<std::uint32_t>(w),
                           static_cast<std::uint32_t>(h), flip, loop);
          });
        }
      Measure(ring, cold, repetitions, copy, loops);
    }
  return 0;
}
