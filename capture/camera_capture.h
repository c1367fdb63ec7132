#pragma once
// The capture graph of one device: device -> sample grabber -> null
// renderer, built, run, paused, stopped and taken apart here, over the
// platform calls of CaptureGraph. States: 0 running, 1 paused, 2 stopped
// (graph built), 3 closed (no graph).
//
// Threads: the operations run on one thread at a time (the camera layer's
// capture operations lock); the drawing thread reads State, the streaming
// thread reads the flip through the hand-off. Both are atomic.
#include <atomic>
#include <cstdint>
#include <memory>

#include "capture/capture_device.h"
#include "capture/capture_graph.h"
#include "capture/flip.h"
#include "capture/sample_hand_off.h"
#include "layers/capture_source.h"

namespace belumira {

class CameraCapture final : public CaptureSource {
 public:
  static constexpr std::int32_t kRunning = 0, kPaused = 1, kStopped = 2, kClosed = 3;

  // `device` is borrowed from the device list, which outlives the capture;
  // `userData` (the device's position) goes back to the callbacks.
  CameraCapture(CaptureDevice& device, std::unique_ptr<CaptureGraph> graph, const CaptureCallbacks& callbacks,
                std::int32_t userData = 0, std::int32_t flip = kFlipNone);
  ~CameraCapture() override;
  CameraCapture(const CameraCapture&) = delete;
  CameraCapture& operator=(const CameraCapture&) = delete;

  std::int32_t State() const override { return m_state.load(); }
  std::int32_t Start() override;
  std::int32_t Pause() override;
  std::int32_t Stop() override;
  void ToggleMirror(Mirror mirror) override;
  std::int32_t Flip() const override { return m_flip.load(); }

  // Tears down any graph, then builds a stopped one. A failure at any step
  // leaves nothing behind: the state stays closed, the device free.
  CaptureResult Build();
  // Always completes: the graph is gone, the device free, the state closed.
  void Teardown();

  SampleHandOff& HandOff() { return m_handOff; }

 private:
  // Takes apart whatever the build made, passing over missing pieces.
  void Dismantle();

  std::unique_ptr<CaptureGraph> m_graph;
  std::atomic<std::int32_t> m_state{kClosed};
  std::atomic<std::int32_t> m_flip;
  CaptureDevice& m_device;
  SampleHandOff m_handOff;
  bool m_gdiplusStarted = false;
};

}  // namespace belumira
