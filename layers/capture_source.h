#pragma once
// What the camera layer needs of the capture subsystem, which sits above it:
// a capture graph seen through its state, its run controls and its mirroring
// (CameraCapture), and the devices to open one on (the device list). The
// capture subsystem provides both; tests use fakes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace belumira {

// The plain callbacks the capture graph calls on DirectShow's streaming
// thread, with its 32-bit user data word (the device's position). They have
// no frame argument: the plug-in object, which owns the camera frame, hands
// the frame the pair that finds it. The addresses are valid only during the
// call.
//   format: at the first sample after each graph build, the 40-byte header;
//   sample: at every later sample, `bytes` readable bytes of rows, top row first.
using CaptureFormatCallback = void (*)(std::int32_t userData, std::uint32_t bufferLength, const void* header);
using CaptureSampleCallback = void (*)(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes);
struct CaptureCallbacks {
  CaptureFormatCallback format = nullptr;
  CaptureSampleCallback sample = nullptr;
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
  // The devices' names in list order (the Camera page's device box).
  virtual std::vector<std::u16string> DeviceNames() = 0;
  // A closed capture on the device at `position` (0 <= position < Count()),
  // mirrored as the layer's flags say, calling `callbacks` with the position
  // as user data; none while that device is in use.
  virtual std::unique_ptr<CaptureSource> Open(std::int32_t position, bool flipX, bool flipY,
                                              const CaptureCallbacks& callbacks) = 0;
};

}  // namespace belumira
