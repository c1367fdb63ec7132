// The image layer's cost on the drawing thread: a frame that only draws the
// picture, against frames of a folder that changes its picture every second
// (60 frames a second). Reports the median and 99th percentile per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fakes/fake_graphics_device.h"
#include "fakes/fake_layer_platform.h"
#include "layers/frame.h"

using namespace belumira;

namespace {

constexpr std::uint32_t kW = 1280, kH = 720;

void Report(benchmark::State& state, std::vector<double>& frames) {
  std::sort(frames.begin(), frames.end());
  if (frames.empty()) return;
  state.counters["p50_us"] = frames[frames.size() / 2] * 1e6;
  state.counters["p99_us"] = frames[frames.size() * 99 / 100] * 1e6;
  state.counters["max_us"] = frames.back() * 1e6;
}

void RunFrames(benchmark::State& state, Frame& frame) {
  std::vector<double> frames;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame.Render(1.0f / 60.0f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    frames.push_back(seconds);
  }
  Report(state, frames);
}

struct Rig {
  Rig() {
    device.gpu->recording = false;
  }
  fakes::FakeGraphicsDevice device;
  fakes::FakeLayerPlatform fakes;
};

void BM_RenderSteadyPicture(benchmark::State& state) {
  Rig rig;
  rig.fakes.files->AddFile(u"C:\\a.png", fakes::EncodePicture(kW, kH, 0xFF336699));
  Frame frame(rig.fakes.Platform());
  frame.CreateDeviceObjects(rig.device);
  frame.SetPicturePath(u"C:\\a.png");
  while (frame.CurrentTexture() == nullptr) {
    frame.Render(0.0f);
    std::this_thread::yield();
  }
  RunFrames(state, frame);
}
BENCHMARK(BM_RenderSteadyPicture)->UseManualTime()->Iterations(1200);

void BM_RenderFolderChangingEverySecond(benchmark::State& state) {
  Rig rig;
  rig.fakes.files->AddFolder(u"C:\\pics");
  for (char16_t c = u'a'; c <= u'e'; ++c)
    rig.fakes.files->Add(u"C:\\pics", std::u16string(1, c) + u".png", fakes::EncodePicture(kW, kH, 0xFF000000u + c));
  Frame frame(rig.fakes.Platform());
  frame.CreateDeviceObjects(rig.device);
  frame.ImageMode = 0;
  frame.Rotator().period = 1.0f;
  frame.Rotator().SetFolder(u"C:\\pics");
  while (frame.Rotator().QueueLength() < 3) std::this_thread::yield();
  RunFrames(state, frame);
}
BENCHMARK(BM_RenderFolderChangingEverySecond)->UseManualTime()->Iterations(1200);

}  // namespace
