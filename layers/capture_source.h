#pragma once
// What the camera layer needs of the capture subsystem, which sits above it:
// a capture graph seen through its state, its run controls and its mirroring
// (CameraCapture), and the devices to open one on (the device list). The
// capture subsystem provides both; tests use fakes.
#include <cstdint>
#include <memory>

// The camera layer's two plain callbacks and the words passed back to them.
// Both are called on DirectShow's streaming thread; the addresses are valid
// only during the call.
struct CaptureCallbacks {
  // At the first sample after each graph build: the 40-byte picture header.
  using FormatFn = void (*)(void* context, std::int32_t userData, std::uint32_t bufferLength, const void* header);
  // At every later sample: `bytes` readable bytes of rows, top row first.
  using SampleFn = void (*)(void* context, std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes);
  FormatFn format = nullptr;
  SampleFn sample = nullptr;
  void* context = nullptr;    // the camera layer
  std::int32_t userData = 0;  // the device's position
};

class CaptureSource {
 public:
  enum class Mirror { LeftRight, TopBottom };

  virtual ~CaptureSource() = default;
  // 0 running, 1 paused, 2 stopped (graph built), 3 closed (no graph).
  // Read by the drawing thread while another thread changes it.
  virtual std::int32_t State() const = 0;
  // Run controls: a negative result leaves the state as it was.
  virtual std::int32_t Start() = 0;
  virtual std::int32_t Pause() = 0;
  virtual std::int32_t Stop() = 0;
  // Mirrors the pictures from the next sample on; nothing is rebuilt.
  virtual void ToggleMirror(Mirror mirror) = 0;
  // The rotate-flip value in use: 0 none, 4 left-right, 6 top-bottom, 2 both.
  virtual std::int32_t Flip() const = 0;
};

class CaptureDevices {
 public:
  virtual ~CaptureDevices() = default;
  // Number of capture devices; the list is made at the first call.
  virtual std::int32_t Count() = 0;
  // A closed capture on the device at `position` (0 <= position < Count()),
  // mirrored as the layer's flags say; none while that device is in use.
  virtual std::unique_ptr<CaptureSource> Open(std::int32_t position, bool flipX, bool flipY,
                                              const CaptureCallbacks& callbacks) = 0;
};
