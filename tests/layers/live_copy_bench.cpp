// Per-sample and per-copy costs of the live layers, beside a plain memcpy of
// the same destination bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "layers/capture_rows.h"
#include "layers/window_texels.h"

using namespace belumira;

namespace {

void BM_CaptureRowCopy(benchmark::State& state) {
  CaptureFormat f;
  f.size = 40;
  f.width = static_cast<std::int32_t>(state.range(0));
  f.height = static_cast<std::int32_t>(state.range(1));
  f.planes = 1;
  f.bitCount = 24;
  // The format's fields have to be set before this line: CapturePictureBytes sizes the buffer from
  // them and gives 0 for a format it refuses. At 640 x 480 the source is 1920 x 480 = 921600
  // bytes.
  std::vector<std::uint8_t> rows(CapturePictureBytes(f), 0x5A);
  const std::size_t pitch = static_cast<std::size_t>(f.width) * 4;
  std::vector<std::uint8_t> tex(pitch * f.height);
  state.SetLabel("vs BM_MemcpyDestBytes/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1)));
  for (auto _ : state) {
    CopyCaptureRows(rows.data(), f, tex.data(), pitch, f.width, f.height);
    // Makes the compiler treat the texture as read and memory as changed, so no pass of the copy
    // can be dropped.
    benchmark::DoNotOptimize(tex.data());
    benchmark::ClobberMemory();
  }
  // Counts the bytes written, 640 x 480 x 4 = 1228800 a pass, not the smaller 24-bit source, so
  // the rate compares directly with the memcpy's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tex.size()));
}

void BM_WindowKeyCopy(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto height = static_cast<std::uint32_t>(state.range(1));
  const std::size_t pitch = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> source(pitch * height);
  // Neighbouring bytes differ by 31 modulo 256, so blue 0 comes with green 31, never 255: each
  // pixel is tested against the green key and none matches it.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 31);
  std::vector<std::uint8_t> tex(pitch * height);
  // Made outside the timed loop, so the float conversion is not part of the copy's cost.
  const std::uint32_t key = TexelKey(0.0f, 1.0f, 0.0f);
  state.SetLabel("vs BM_MemcpyDestBytes/" + std::to_string(width) + "/" + std::to_string(height));
  for (auto _ : state) {
    CopyWindowTexels(source.data(), pitch, tex.data(), pitch, width, height, ColorKeyMode::On, key);
    benchmark::DoNotOptimize(tex.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tex.size()));
}

// The two labels above spell out this function's name and arguments; rename it and they point at
// no result.
void BM_MemcpyDestBytes(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * state.range(1) * 4;
  std::vector<std::uint8_t> source(bytes, 0x5A), dest(bytes);
  for (auto _ : state) {
    std::memcpy(dest.data(), source.data(), bytes);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// One list of sizes for all three, so each copy has a memcpy result of the same destination size.
#define SIZES Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_CaptureRowCopy)->SIZES;
BENCHMARK(BM_WindowKeyCopy)->SIZES;
BENCHMARK(BM_MemcpyDestBytes)->SIZES;

}  // namespace
