// The image layer's cost on the drawing thread: a frame that only draws the
// picture, against frames of a folder or a picture file that changes every
// second (60 frames a second). Frames are told apart by what they did:
// change frames (another texture shown), work frames (a texture made or
// filled for a later change: the rotator's preparation, the file's upload in
// parts) and steady frames, each with its own median and worst; a p99 over
// all of them swung with how many work frames a run happened to catch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_graphics_device.h"
#include "fakes/fake_layer_platform.h"
#include "layers/image_frame.h"

using namespace belumira;

namespace {

constexpr std::uint32_t kW = 1280, kH = 720;

void Report(benchmark::State& state, const char* name, std::vector<double>& frames) {
  if (frames.empty()) return;
  std::sort(frames.begin(), frames.end());
  const std::string n(name);
  state.counters[n + "_p50_us"] = frames[frames.size() / 2] * 1e6;
  state.counters[n + "_max_us"] = frames.back() * 1e6;
  state.counters[n + "_frames"] = static_cast<double>(frames.size());
}

void RunFrames(benchmark::State& state, ImageFrame& frame, fakes::FakeGraphicsDevice& device) {
  std::vector<double> steady, change, work;
  auto made = [&] { return device.gpu->callCounts["CreateTexture"] + device.gpu->callCounts["Texture::LockRect"]; };
  for (auto _ : state) {
    gfx::Texture* before = frame.CurrentTexture();
    const int workBefore = made();
    const auto start = std::chrono::steady_clock::now();
    frame.Render(1.0f / 60.0f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (frame.CurrentTexture() != before)
      change.push_back(seconds);
    else if (made() != workBefore)
      work.push_back(seconds);
    else
      steady.push_back(seconds);
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // the loader decodes meanwhile
  }
  Report(state, "steady", steady);
  Report(state, "change", change);
  Report(state, "work", work);
  if (!steady.empty() && !change.empty())
    state.counters["change_over_steady"] = change[change.size() / 2] / steady[steady.size() / 2];
  if (!steady.empty() && !work.empty()) state.counters["work_max_over_steady_max"] = work.back() / steady.back();
}

struct Rig {
  Rig() {
    // Calls are counted (the work frames are told by them), not recorded.
    device.gpu->recording = true;
  }
  fakes::FakeGraphicsDevice device;
  fakes::FakeLayerPlatform fakes;
};

void BM_RenderSteadyPicture(benchmark::State& state) {
  Rig rig;
  rig.fakes.files->AddFile(u"C:\\a.png", fakes::EncodePicture(kW, kH, 0xFF336699));
  ImageFrame frame(rig.fakes.Platform());
  frame.CreateDeviceObjects(rig.device);
  frame.SetPicturePath(u"C:\\a.png");
  while (frame.CurrentTexture() == nullptr) {
    frame.Render(0.0f);
    std::this_thread::yield();
  }
  RunFrames(state, frame, rig.device);
}
BENCHMARK(BM_RenderSteadyPicture)->UseManualTime()->Iterations(1200);

void BM_RenderFolderChangingEverySecond(benchmark::State& state) {
  Rig rig;
  rig.fakes.files->AddFolder(u"C:\\pics");
  for (char16_t c = u'a'; c <= u'e'; ++c)
    rig.fakes.files->Add(u"C:\\pics", std::u16string(1, c) + u".png", fakes::EncodePicture(kW, kH, 0xFF000000u + c));
  ImageFrame frame(rig.fakes.Platform());
  frame.CreateDeviceObjects(rig.device);
  frame.ImageMode = 0;
  frame.Rotator().period = 1.0f;
  frame.Rotator().SetFolder(u"C:\\pics");
  while (frame.Rotator().QueueLength() < 3) std::this_thread::yield();
  state.SetLabel("vs BM_RenderSteadyPicture/iterations:1200/manual_time");
  // Two changes first: the textures of the first pictures are made, and the
  // frames measured are those of a folder rotating for a while.
  for (int n = 0; n < 150; ++n) {
    frame.Render(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // the loader decodes meanwhile
  }
  RunFrames(state, frame, rig.device);
}
BENCHMARK(BM_RenderFolderChangingEverySecond)->UseManualTime()->Iterations(1200);

// A picture file that changes every second (two files in turn): the change
// frame only swaps in a texture filled over the frames before it.
void BM_RenderFileChangingEverySecond(benchmark::State& state) {
  Rig rig;
  rig.fakes.files->AddFile(u"C:\\a.png", fakes::EncodePicture(kW, kH, 0xFF336699));
  rig.fakes.files->AddFile(u"C:\\b.png", fakes::EncodePicture(kW, kH, 0xFF996633));
  ImageFrame frame(rig.fakes.Platform());
  frame.CreateDeviceObjects(rig.device);
  state.SetLabel("vs BM_RenderSteadyPicture/iterations:1200/manual_time");
  int n = 0;
  std::vector<double> steady, change, work;
  auto made = [&] {
    return rig.device.gpu->callCounts["CreateTexture"] + rig.device.gpu->callCounts["Texture::LockRect"];
  };
  for (auto _ : state) {
    if (n++ % 60 == 0) frame.SetPicturePath((n / 60) % 2 == 0 ? u"C:\\a.png" : u"C:\\b.png");
    gfx::Texture* before = frame.CurrentTexture();
    const int workBefore = made();
    const auto start = std::chrono::steady_clock::now();
    frame.Render(1.0f / 60.0f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (frame.CurrentTexture() != before && frame.CurrentTexture() != nullptr)
      change.push_back(seconds);
    else if (made() != workBefore)
      work.push_back(seconds);
    else
      steady.push_back(seconds);
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // the loader decodes meanwhile
  }
  Report(state, "steady", steady);
  Report(state, "change", change);
  Report(state, "work", work);
  if (!steady.empty() && !change.empty())
    state.counters["change_over_steady"] = change[change.size() / 2] / steady[steady.size() / 2];
}
BENCHMARK(BM_RenderFileChangingEverySecond)->UseManualTime()->Iterations(600);

}  // namespace
