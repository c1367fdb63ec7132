#pragma once
// The DrawFrame durations since the last report, and their summary.
#include <cstddef>
#include <vector>

namespace belumira {

struct TimingSummary {
  std::size_t count = 0;
  double medianUs = 0;
  double p99Us = 0;
  double maxUs = 0;
};

// Median (mean of the two middle values for an even count) and the
// nearest-rank 99th percentile.
TimingSummary Summarise(std::vector<double> samplesUs);

class FrameTiming {
 public:
  void Add(double microseconds) { m_samples.push_back(microseconds); }
  // Summary of the samples so far; starts a new period.
  TimingSummary TakeSummary();

 private:
  std::vector<double> m_samples;
};

}  // namespace belumira
