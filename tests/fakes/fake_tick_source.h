/*
 * Answers time queries from public fields the test assigns; counter and milliseconds are
 * independent, so moving one leaves the other still.
 */
#pragma once
#include "base/frame_clock.h"

namespace belumira::fakes {

// Time that moves only when the test says so.
class FakeTickSource : public TickSource {
 public:
  bool hasCounter = true;
  std::int64_t counterFrequency = 10'000'000;
  std::int64_t counter = 0;
  std::uint32_t milliseconds = 0;
  int beginPeriodCalls = 0;
  int endPeriodCalls = 0;

  bool QueryFrequency(std::int64_t& frequency) override {
    // Without a counter the caller's frequency stays unwritten, so only the return value tells it
    // to ignore that number.
    if (!hasCounter) return false;
    frequency = counterFrequency;
    return true;
  }
  std::int64_t ReadPerformanceCounter() override { return counter; }
  std::uint32_t ReadMilliseconds() override { return milliseconds; }
  void BeginMillisecondPeriod() override { ++beginPeriodCalls; }
  void EndMillisecondPeriod() override { ++endPeriodCalls; }
};

}  // namespace belumira::fakes
