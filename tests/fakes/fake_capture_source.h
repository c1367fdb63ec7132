#pragma once
// A capture graph reduced to its state, which the test sets.
#include <atomic>
#include <cstdint>

#include "layers/capture_source.h"

namespace belumira::fakes {

class FakeCaptureSource : public CaptureSource {
 public:
  explicit FakeCaptureSource(std::int32_t initial = 0) : state(initial) {}
  std::int32_t State() const override { return state.load(); }
  std::atomic<std::int32_t> state;
};

}  // namespace belumira::fakes
