#include "tools/host/frame_timing.h"

#include <algorithm>
#include <cmath>

TimingSummary Summarise(std::vector<double> samplesUs) {
  TimingSummary s;
  s.count = samplesUs.size();
  if (s.count == 0) return s;
  std::sort(samplesUs.begin(), samplesUs.end());
  const std::size_t mid = s.count / 2;
  s.medianUs = (s.count % 2 == 1) ? samplesUs[mid] : (samplesUs[mid - 1] + samplesUs[mid]) / 2.0;
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(s.count)));
  s.p99Us = samplesUs[std::max<std::size_t>(rank, 1) - 1];
  return s;
}

TimingSummary FrameTiming::TakeSummary() {
  TimingSummary s = Summarise(std::move(m_samples));
  m_samples.clear();
  return s;
}
