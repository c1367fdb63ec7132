#pragma once
// The camera layer. The capture graph hands it a picture format and then the
// pixel rows of every sample, on DirectShow's streaming thread; the frame
// keeps the newest picture in plain memory and the drawing thread puts it
// into the texture. The host's device is not assumed to be thread-safe, so
// the streaming thread never calls it.
//
// Locks, in this order: m_sampleLock (streaming side only, the whole of one
// sample), then m_captureLock (both sides, only to hand a buffer over).
// m_captureObjectLock is taken alone. None of them is held across a device
// call or while Frame::m_lock is taken.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "layers/capture_rows.h"
#include "layers/capture_source.h"
#include "layers/frame.h"

namespace belumira {

// The plain callbacks the capture graph calls, with its 32-bit user data
// word. They have no frame argument: the plug-in object, which owns the
// camera frame, hands the frame the pair that finds it.
using CaptureFormatCallback = void (*)(std::int32_t userData, std::uint32_t bufferLength, const void* header);
using CaptureSampleCallback = void (*)(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes);
struct CaptureCallbacks {
  CaptureFormatCallback format = nullptr;
  CaptureSampleCallback sample = nullptr;
};

class CaptureFrame : public Frame {
 public:
  explicit CaptureFrame(CaptureCallbacks callbacks = {});
  ~CaptureFrame() override;

  void Render(float seconds) override;
  void Reload() override;
  // The base's, and the texture again at the next frame when a format is
  // known: a device rebuild does not rebuild the capture graph, so no new
  // format would come to bring the picture back.
  void CreateDeviceObjects(gfx::GraphicsDevice& device) override;

  // Format callback: the first sample after each graph build. Copies the
  // header (height made positive) and asks for the texture to be made anew.
  void OnFormat(std::int32_t userData, std::uint32_t bufferLength, const CaptureFormat* header);
  // Sample callback: `bytes` readable bytes of rows at the format's stride,
  // top row first. A sample shorter than its format is dropped.
  void OnSample(std::int32_t userData, const std::uint8_t* rows, std::size_t bytes);
  // The plain functions that lead the capture graph to OnFormat and OnSample
  // of this frame, for whoever builds the graph.
  const CaptureCallbacks& Callbacks() const { return m_callbacks; }

  // Installs (or, with null, removes) the capture graph; the old one is
  // destroyed after it is out of reach of Render.
  void SetCapture(std::unique_ptr<CaptureSource> capture);
  // The last format received (a copy taken under the lock).
  CaptureFormat Format();

  // Settings, written on the settings thread and read here every frame.
  std::atomic<std::int32_t> FlipX{0};
  std::atomic<std::int32_t> FlipY{0};
  // Position of the selected device in the device list; -1 = none.
  std::atomic<std::int32_t> DeviceIndex{-1};
  // Capture state remembered while the host has stopped the effect (3 = closed).
  std::atomic<std::int32_t> m_savedState{3};

 private:
  struct Picture {
    CaptureFormat format;
    std::vector<std::uint8_t> rows;
  };

  bool CaptureRuns();
  void Upload(const Picture& picture);

  const CaptureCallbacks m_callbacks;

  std::mutex m_captureObjectLock;
  std::unique_ptr<CaptureSource> m_pCapture;

  std::mutex m_captureLock;
  CaptureFormat m_format;          // under m_captureLock
  bool m_formatValid = false;      // under m_captureLock
  bool m_formatChanged = false;    // under m_captureLock
  std::uint32_t m_formatSerial = 0;  // under m_captureLock
  Picture m_ready;                 // under m_captureLock: newest whole picture
  bool m_readyFresh = false;       // under m_captureLock

  std::mutex m_sampleLock;
  Picture m_filling;               // under m_sampleLock: being copied in
  std::uint32_t m_loggedSerial = 0;  // under m_sampleLock

  // Drawing thread only.
  Picture m_shown;                 // the picture in the texture
  CaptureFormat m_textureFormat;   // the format the texture is made for
};

}  // namespace belumira
