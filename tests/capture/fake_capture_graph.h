#pragma once
// A capture graph that keeps track of what exists (graph, grabber, renderer,
// the filters in the graph, GDI+) and of the calls made, and fails or raises
// at a step the test names. Pictures are plain memory.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/plugin_error.h"
#include "capture/capture_graph.h"

namespace capturetest {

class MemoryPicture : public belumira::CapturePicture {
 public:
  MemoryPicture(std::int32_t width, std::int32_t height, bool& lockFails)
      : stride((static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}),
        bytes(stride * static_cast<std::size_t>(height), 0xEE),
        m_lockFails(lockFails) {}
  bool Lock(std::uint8_t*& rows, std::size_t& rowStride) override {
    if (m_lockFails) return false;
    ++locks;
    rows = bytes.data();
    rowStride = stride;
    return true;
  }
  void Unlock() override { ++unlocks; }
  std::size_t stride;
  std::vector<std::uint8_t> bytes;
  int locks = 0, unlocks = 0;

 private:
  bool& m_lockFails;
};

struct GraphWorld {
  std::vector<std::string> calls;
  std::string failAt;   // the step that answers a failure
  std::string raiseAt;  // the step that raises
  bool removeAnswersNotFound = true;
  bool lockFails = false;
  bool noPicture = false;
  bool graph = false, grabber = false, renderer = false, callback = false;
  std::set<belumira::GraphFilter> inGraph;
  int gdiplusStarts = 0, gdiplusShutdowns = 0, pictures = 0;
  MemoryPicture* lastPicture = nullptr;
  // Runs inside the step named `holdAt` (on the step's thread): a driver
  // that takes its time.
  std::string holdAt;
  std::function<void()> duringHold;
  int pins = 0;
  int scopes = 0;  // threads that ran inside the graph's call scope
  // Counted last, as a graph object goes: a stop left running is over.
  std::atomic<int> graphsGone{0};
  std::atomic<int> graphsMade{0};
};

class FakeCaptureGraph : public belumira::CaptureGraph {
 public:
  explicit FakeCaptureGraph(GraphWorld& world) : w(world) { ++w.graphsMade; }
  ~FakeCaptureGraph() override { ++w.graphsGone; }

  belumira::CaptureResult StartGdiplus() override {
    if (Step("StartGdiplus")) return kFail;
    ++w.gdiplusStarts;
    return 0;
  }
  void ShutdownGdiplus() override {
    w.calls.push_back("ShutdownGdiplus");
    ++w.gdiplusShutdowns;
  }
  belumira::CaptureResult CreateGraph() override {
    if (Step("CreateGraph")) return kFail;
    w.graph = true;
    return 0;
  }
  belumira::CaptureResult CreateGrabber(belumira::SampleHandOff&) override {
    if (Step("CreateGrabber")) return kFail;
    w.grabber = w.callback = true;
    return 0;
  }
  belumira::CaptureResult CreateNullRenderer() override {
    if (Step("CreateNullRenderer")) return kFail;
    w.renderer = true;
    return 0;
  }
  belumira::CaptureResult AddFilter(belumira::GraphFilter f, const char16_t*) override {
    if (Step("AddFilter" + Name(f))) return kFail;
    w.inGraph.insert(f);
    return 0;
  }
  belumira::CaptureResult SetBuilderGraph() override { return Step("SetBuilderGraph") ? kFail : 0; }
  belumira::CaptureResult RenderStream() override { return Step("RenderStream") ? kFail : 0; }
  belumira::CaptureResult Run() override { return Step("Run") ? kFail : 0; }
  belumira::CaptureResult Pause() override { return Step("Pause") ? kFail : 0; }
  belumira::CaptureResult Stop() override { return Step("Stop") ? kFail : 0; }
  void DetachCallback() override {
    w.calls.push_back("DetachCallback");
    w.callback = false;
  }
  void RemoveDownstream() override {
    w.calls.push_back("RemoveDownstream");
    // Takes the grabber and the renderer out, as DirectShow's walk does.
    w.inGraph.erase(belumira::GraphFilter::Grabber);
    w.inGraph.erase(belumira::GraphFilter::Renderer);
  }
  belumira::CaptureResult RemoveFilter(belumira::GraphFilter f) override {
    w.calls.push_back("RemoveFilter" + Name(f));
    if (w.inGraph.erase(f) == 0) return w.removeAnswersNotFound ? kNotFound : 0;
    return 0;
  }
  void ReleaseGraph() override {
    w.calls.push_back("ReleaseGraph");
    w.graph = false;
  }
  void DestroyFilters() override {
    w.calls.push_back("DestroyFilters");
    w.grabber = w.renderer = false;
  }
  std::unique_ptr<belumira::CapturePicture> MakePicture(std::int32_t width, std::int32_t height) override {
    if (w.noPicture) return nullptr;
    ++w.pictures;
    auto p = std::make_unique<MemoryPicture>(width, height, w.lockFails);
    w.lastPicture = p.get();
    return p;
  }
  belumira::ThreadScope CallScope() const override {
    GraphWorld* world = &w;
    return [world](const std::function<void()>& body) {
      ++world->scopes;
      body();
    };
  }
  void PinCode() override { ++w.pins; }

  static constexpr belumira::CaptureResult kFail = static_cast<belumira::CaptureResult>(0x80004005u);
  static constexpr belumira::CaptureResult kNotFound = static_cast<belumira::CaptureResult>(0x80040216u);

 private:
  static std::string Name(belumira::GraphFilter f) {
    switch (f) {
      case belumira::GraphFilter::Device:
        return "Device";
      case belumira::GraphFilter::Grabber:
        return "Grabber";
      case belumira::GraphFilter::Renderer:
        return "Renderer";
    }
    return "?";
  }
  // Records the call; true when it is to fail. Raises when told to.
  bool Step(const std::string& name) {
    w.calls.push_back(name);
    if (w.raiseAt == name) throw belumira::PluginError("Error ISampleGrabber SetMediaType");
    if (w.holdAt == name && w.duringHold) w.duringHold();
    return w.failAt == name;
  }
  GraphWorld& w;
};

}  // namespace capturetest
