// The camera's per-sample copies beside a memcpy of the destination bytes at
// the same buffer placement, in the same run: the callback's copy into the
// picture (24-bit, with and without the mirroring) and the drawing thread's
// upload into 4-byte texels (24- and 32-bit samples), each loop pinned.
// "hot": the same buffers every iteration (they stay in cache where they
// fit); "cold": a ring of buffers larger than the last-level cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture/sample_rows.h"
#include "layers/capture_rows.h"

namespace {

using namespace belumira;

constexpr std::size_t kColdBytes = std::size_t{256} << 20;  // well past any cache here

struct Buffers {
  // Source and destination pairs laid out alike for every kernel.
  Buffers(std::size_t srcBytes, std::size_t dstBytes, bool cold) {
    const std::size_t pair = srcBytes + dstBytes;
    count = cold ? std::max<std::size_t>(2, kColdBytes / pair) : 1;
    src.assign(srcBytes * count + 64, 0x5A);
    dst.assign(dstBytes * count + 64, 0);
    this->srcBytes = srcBytes;
    this->dstBytes = dstBytes;
  }
  const std::uint8_t* Src(std::size_t i) const { return src.data() + (i % count) * srcBytes; }
  std::uint8_t* Dst(std::size_t i) { return dst.data() + (i % count) * dstBytes; }
  std::vector<std::uint8_t> src, dst;
  std::size_t count, srcBytes, dstBytes;
};

enum Kernel : int {
  kMemcpy,
  kUploadPlain,
  kUploadSse2,
  kUploadSsse3,
  kMirrorNone,
  kMirrorPlain,
  kMirrorSsse3,
  kMirrorSse2,
  kMirrorAvx512
};

void Run(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const auto bits = static_cast<std::uint16_t>(state.range(2));
  const auto kernel = static_cast<Kernel>(state.range(3));
  const bool cold = state.range(4) != 0;
  const std::int32_t flip = static_cast<std::int32_t>(state.range(5));
  CaptureFormat f;
  f.width = static_cast<std::int32_t>(width);
  f.height = static_cast<std::int32_t>(height);
  f.bitCount = bits;
  const std::size_t srcBytes = CapturePictureBytes(f);
  const bool upload = kernel == kUploadPlain || kernel == kUploadSse2 || kernel == kUploadSsse3;
  const bool mirror = kernel == kMirrorNone || kernel == kMirrorPlain || kernel == kMirrorSse2 ||
                      kernel == kMirrorSsse3 || kernel == kMirrorAvx512;
  // memcpy copies the bytes the kernel it stands beside writes.
  const std::size_t dstBytes = upload || (!mirror && state.range(6) != 0) ? std::size_t{width} * 4 * height : srcBytes;
  const RowLoop loop = kernel == kUploadSse2 || kernel == kMirrorSse2     ? RowLoop::Sse2
                       : kernel == kUploadSsse3 || kernel == kMirrorSsse3 ? RowLoop::Ssse3
                       : kernel == kMirrorAvx512                          ? RowLoop::Avx512
                                                                          : RowLoop::Plain;
  if ((upload || mirror) && !RowLoopAvailable(loop)) {
    state.SkipWithError("loop not available here");
    return;
  }
  Buffers b(srcBytes, dstBytes, cold);
  const std::size_t stride = CaptureRowStride(f);
  // The memcpy of the same bytes, by its name (scripts/bench_native_table.py).
  if (kernel != kMemcpy)
    state.SetLabel("vs Run/w:" + std::to_string(width) + "/h:" + std::to_string(height) +
                   "/bits:" + std::to_string(bits) + "/kernel:0/cold:" + std::to_string(cold ? 1 : 0) +
                   "/flip:0/texels:" + std::to_string(state.range(6)) + "/real_time");
  std::size_t i = 0;
  for (auto _ : state) {
    const std::uint8_t* src = b.Src(i);
    std::uint8_t* dst = b.Dst(i);
    ++i;
    if (kernel == kMemcpy) {
      std::memcpy(dst, src, std::min(dstBytes, srcBytes));
      if (dstBytes > srcBytes) std::memcpy(dst + srcBytes, src, dstBytes - srcBytes);
    } else if (upload) {
      CopyCaptureRows(src, f, dst, std::size_t{width} * 4, width, height, loop);
    } else {
      belumira::CopySampleRows(src, stride, dst, stride, width, height, kernel == kMirrorNone ? 0 : flip, loop);
    }
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(dstBytes));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : {std::pair<int, int>{640, 480}, {1920, 1080}})
    for (int cold : {0, 1}) {
      for (int bits : {24, 32}) {
        // The upload, beside a memcpy of its texel bytes.
        b->Args({w, h, bits, kMemcpy, cold, 0, 1});
        b->Args({w, h, bits, kUploadPlain, cold, 0, 1});
        b->Args({w, h, bits, kUploadSse2, cold, 0, 1});
        b->Args({w, h, bits, kUploadSsse3, cold, 0, 1});
      }
      // The callback's copy into the picture (24-bit), beside a memcpy of the
      // picture's bytes; flip 4 reverses the pixels, 6 the rows, 2 both.
      b->Args({w, h, 24, kMemcpy, cold, 0, 0});
      b->Args({w, h, 24, kMirrorNone, cold, 0, 0});
      for (int flip : {4, 6, 2}) {
        b->Args({w, h, 24, kMirrorPlain, cold, flip, 0});
        b->Args({w, h, 24, kMirrorSse2, cold, flip, 0});
        b->Args({w, h, 24, kMirrorSsse3, cold, flip, 0});
        b->Args({w, h, 24, kMirrorAvx512, cold, flip, 0});
      }
    }
}

BENCHMARK(Run)->Apply(Sizes)->ArgNames({"w", "h", "bits", "kernel", "cold", "flip", "texels"})->UseRealTime();

}  // namespace
