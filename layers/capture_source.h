#pragma once
// What the camera layer needs of its capture graph: the graph's state. The
// capture subsystem's CameraCapture provides it; tests use a fake.
#include <cstdint>

namespace belumira {

class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // 0 running, 1 paused, 2 stopped (graph built), 3 closed (no graph).
  // Read by the drawing thread while other threads change it.
  virtual std::int32_t State() const = 0;
};

}  // namespace belumira
