#include "plugin/camera_callbacks.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "base/log.h"
#include "layers/capture_frame.h"
#include "plugin/process_state.h"

namespace belumira {

namespace {
// Callbacks between their count and their return. Counted before the frame
// is read and read by the release after the frame is cleared (both
// sequentially consistent): a callback the release does not count finds no
// frame.
std::atomic<int> g_callbacksInside{0};

class CallbackScope {
 public:
  CallbackScope() { ++g_callbacksInside; }
  ~CallbackScope() { --g_callbacksInside; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};
}  // namespace

void CameraFormatCallback(std::int32_t userData, std::uint32_t bufferLength, const void* header) {
  const CallbackScope inside;
  if (CaptureFrame* frame = Process().CameraFrameGlobal.load())
    frame->OnFormat(userData, bufferLength, static_cast<const CaptureFormat*>(header));
}

void CameraSampleCallback(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes) {
  const CallbackScope inside;
  if (CaptureFrame* frame = Process().CameraFrameGlobal.load()) frame->OnSample(userData, rows, bytes);
}

bool ReleaseCameraFrameGlobal(CaptureFrame* frame) {
  CaptureFrame* expected = frame;
  if (!Process().CameraFrameGlobal.compare_exchange_strong(expected, nullptr)) return true;
  // A sample copy takes microseconds; the wait is for one caught half-way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCameraCallbackWaitMs);
  while (g_callbacksInside.load() != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      LOG_LINE("Camera callback still running at release: left to the graph's stop");
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

}  // namespace belumira
