#pragma once
// The capture graph of one device: device -> sample grabber -> null
// renderer, built, run, paused, stopped and taken apart here, over the
// platform calls of CaptureGraph. States: 0 running, 1 paused, 2 stopped
// (graph built), 3 closed (no graph).
//
// A graph's stop waits for the driver, which may never answer: it is waited
// for at most kStopWaitMs. A stop still running then keeps its graph, its
// hand-off and the device, takes them apart on its own thread once it
// returns and frees the device after; this capture is closed meanwhile and
// builds on a new graph once the device is free. A build, run or pause is
// waited for at most kStartWaitMs the same way: past it the graph is left to
// that call's thread, which stops it and takes it apart once the driver
// answers; until then the device stays in use.
//
// Threads: the operations run on one thread at a time (the camera layer's
// capture operations lock); the drawing thread reads State, the streaming
// thread reads the flip through the hand-off. Both are atomic. A call left
// running (stop, build, run, pause) owns its Graph alone.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "capture/capture_device.h"
#include "capture/capture_graph.h"
#include "capture/flip.h"
#include "capture/sample_hand_off.h"
#include "layers/capture_source.h"

namespace belumira {

class CameraCapture final : public CaptureSource {
 public:
  static constexpr std::int32_t kRunning = 0, kPaused = 1, kStopped = 2, kClosed = 3;
  static constexpr int kStopWaitMs = 3000;
  // A camera's first open can take a few seconds.
  static constexpr int kStartWaitMs = 5000;
  using GraphMaker = std::function<std::unique_ptr<CaptureGraph>(CaptureDevice& device)>;

  // `device` is shared with the device list, so a stop left running keeps
  // it; `makeGraph` makes this capture's graph now and after such a stop;
  // `userData` (the device's position) goes back to the callbacks.
  CameraCapture(std::shared_ptr<CaptureDevice> device, GraphMaker makeGraph, const CaptureCallbacks& callbacks,
                std::int32_t userData = 0, std::int32_t flip = kFlipNone);
  ~CameraCapture() override;
  CameraCapture(const CameraCapture&) = delete;
  CameraCapture& operator=(const CameraCapture&) = delete;

  std::int32_t State() const override { return m_state.load(); }
  // An operation whose platform calls do not return in time answers
  // kCaptureLate, closed.
  std::int32_t Start() override;
  std::int32_t Pause() override;
  std::int32_t Stop() override;
  void ToggleMirror(Mirror mirror) override;
  std::int32_t Flip() const override { return m_flip->load(); }

  // Tears down any graph, then builds a stopped one. A failure at any step
  // leaves nothing behind: the state stays closed, the device free.
  CaptureResult Build();
  // Always returns in bounded time: the graph is gone (or left to its
  // stop), the state closed.
  void Teardown();

  // The hand-off of the graph in use (none after a graph left to its stop,
  // until the next build).
  SampleHandOff* HandOff();
  // Tests shorten the waits.
  void SetStopWait(std::chrono::milliseconds wait) { m_stopWait = wait; }
  void SetStartWait(std::chrono::milliseconds wait) { m_startWait = wait; }

 private:
  struct Graph;
  // The graph's stop, within m_stopWait; nothing when it was left running
  // (then m_graph is gone and the state closed).
  std::optional<CaptureResult> StopInTime();
  bool MakeGraph();
  enum class Steps { kBuild, kBuildAndRun, kRun, kPause };
  // The steps on a thread of their own within m_startWait (a build first
  // tears down any graph and takes the device).
  CaptureResult InTime(Steps steps);

  std::shared_ptr<CaptureDevice> m_device;
  GraphMaker m_makeGraph;
  CaptureCallbacks m_callbacks;
  std::int32_t m_userData;
  // Shared with the streaming side of every graph this capture made.
  std::shared_ptr<std::atomic<std::int32_t>> m_flip;
  std::shared_ptr<Graph> m_graph;
  std::atomic<std::int32_t> m_state{kClosed};
  std::chrono::milliseconds m_stopWait{kStopWaitMs};
  std::chrono::milliseconds m_startWait{kStartWaitMs};
};

}  // namespace belumira
