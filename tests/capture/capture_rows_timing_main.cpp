// The camera's per-sample copies as built for the DLL (i686, run under Wine):
// each copy loop beside a memcpy of the same destination bytes at the same
// buffer placement, in the same run, hot (the same buffers every time) and
// cold (a ring of buffers larger than the last-level cache). Prints the
// median of each and the ratio to memcpy. Not a test: a measurement.
//
//   belumira_capture_rows_timing.exe [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "capture/sample_rows.h"
#include "layers/capture_rows.h"

namespace {

using namespace belumira;

constexpr std::size_t kColdBytes = std::size_t{96} << 20;

struct Ring {
  Ring(std::size_t srcBytes, std::size_t dstBytes, bool cold) : srcBytes(srcBytes), dstBytes(dstBytes) {
    count = cold ? std::max<std::size_t>(2, kColdBytes / (srcBytes + dstBytes)) : 1;
    src.assign(srcBytes * count + 64, 0x5A);
    dst.assign(dstBytes * count + 64, 0);
  }
  std::size_t srcBytes, dstBytes, count;
  std::vector<std::uint8_t> src, dst;
};

using Kernel = std::function<void(const std::uint8_t* src, std::uint8_t* dst)>;

double MedianMicros(Ring& ring, const Kernel& kernel, int repetitions) {
  std::vector<double> times;
  for (int r = 0; r < repetitions + 3; ++r) {
    const std::size_t i = static_cast<std::size_t>(r) % ring.count;
    const auto start = std::chrono::steady_clock::now();
    kernel(ring.src.data() + i * ring.srcBytes, ring.dst.data() + i * ring.dstBytes);
    const auto end = std::chrono::steady_clock::now();
    if (r >= 3) times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

const char* LoopName(RowLoop loop) {
  switch (loop) {
    case RowLoop::Plain: return "plain";
    case RowLoop::Sse2: return "sse2";
    case RowLoop::Ssse3: return "ssse3";
    case RowLoop::Auto: return "auto";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(5, std::atoi(argv[1])) : 51;
  std::printf("%-34s %5s %10s %10s %6s\n", "case", "cache", "median_us", "memcpy_us", "ratio");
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
        const double copy = MedianMicros(
            ring,
            [&](const std::uint8_t* src, std::uint8_t* dst) {
              std::memcpy(dst, src, std::min(srcBytes, texelBytes));
              if (texelBytes > srcBytes) std::memcpy(dst + srcBytes, src, texelBytes - srcBytes);
            },
            repetitions);
        for (RowLoop loop : {RowLoop::Plain, RowLoop::Sse2, RowLoop::Ssse3}) {
          if (!RowLoopAvailable(loop)) continue;
          const double t = MedianMicros(
              ring,
              [&](const std::uint8_t* src, std::uint8_t* dst) {
                CopyCaptureRows(src, f, dst, std::size_t(w) * 4, static_cast<std::uint32_t>(w),
                                static_cast<std::uint32_t>(h), loop);
              },
              repetitions);
          char name[64];
          std::snprintf(name, sizeof name, "upload %dx%d %d-bit %s", w, h, bits, LoopName(loop));
          std::printf("%-34s %5s %10.1f %10.1f %6.2f\n", name, cold ? "cold" : "hot", t, copy, t / copy);
        }
      }
      CaptureFormat f;
      f.width = w;
      f.height = h;
      f.bitCount = 24;
      const std::size_t bytes = CapturePictureBytes(f), stride = CaptureRowStride(f);
      Ring ring(bytes, bytes, cold);
      const double copy = MedianMicros(
          ring, [&](const std::uint8_t* src, std::uint8_t* dst) { std::memcpy(dst, src, bytes); }, repetitions);
      for (std::int32_t flip : {0, 4, 6, 2})
        for (RowLoop loop : {RowLoop::Plain, RowLoop::Ssse3}) {
          if (!SampleRowLoopAvailable(loop) || (flip == 0 && loop != RowLoop::Plain)) continue;
          const double t = MedianMicros(
              ring,
              [&](const std::uint8_t* src, std::uint8_t* dst) {
                CopySampleRows(src, stride, dst, stride, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                               flip, loop);
              },
              repetitions);
          char name[64];
          std::snprintf(name, sizeof name, "sample %dx%d flip %d %s", w, h, flip, LoopName(loop));
          std::printf("%-34s %5s %10.1f %10.1f %6.2f\n", name, cold ? "cold" : "hot", t, copy, t / copy);
        }
    }
  return 0;
}
