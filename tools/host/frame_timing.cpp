/*
 * Reduces a batch of frame durations to count, median, 99th percentile and maximum.
 */
#include "tools/host/frame_timing.h"

#include <algorithm>

namespace belumira {

TimingSummary Summarise(std::vector<double> samplesUs) {
  TimingSummary s;
  s.count = samplesUs.size();
  if (s.count == 0) return s;
  std::sort(samplesUs.begin(), samplesUs.end());
  const std::size_t mid = s.count / 2;
  s.medianUs = (s.count % 2 == 1) ? samplesUs[mid] : (samplesUs[mid - 1] + samplesUs[mid]) / 2.0;
  // Nearest rank, ceil(0.99 n), in integers.
  const std::size_t rank = (99 * s.count + 99) / 100;
  // 100 samples give rank 99, index 98; 10 samples give rank 10, the maximum.
  s.p99Us = samplesUs[rank - 1];
  s.maxUs = samplesUs.back();
  return s;
}

TimingSummary FrameTiming::TakeSummary() {
  TimingSummary s = Summarise(std::move(m_samples));
  // A moved-from vector has unspecified contents, so it is emptied explicitly.
  m_samples.clear();
  return s;
}

}  // namespace belumira
