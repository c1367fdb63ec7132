#pragma once
// Timings that a loaded machine cannot turn into a false ratio: a reference
// and the loops it is compared with, run in turn (reference, a, b,
// reference, a, b...), in several rounds. Each round gives every loop a
// median; a loop's ratio is its round median over the reference's of the
// same round, printed as the median of the rounds' ratios and their range.
// Header-only, for the timing programs of both configurations.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace belumira {
namespace bench {

struct AlternatedResult {
  double medianUs = 0;     // over every repetition
  double referenceUs = 0;  // the reference's, over every repetition
  double ratio = 0;        // median of the rounds' ratios
  double ratioLow = 0, ratioHigh = 0;
};

inline double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// runs[0] is the reference. `before(i)`, untimed, runs ahead of each timed
// run of loop i (a hot run warms its buffers; a cold one picks the next).
// Three untimed rounds of one repetition first touch every page.
inline std::vector<AlternatedResult> RunAlternated(const std::vector<std::function<void()>>& runs, int rounds,
                                                   int repetitions, const std::function<void(std::size_t)>& before) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<std::vector<double>>> times(runs.size(), std::vector<std::vector<double>>(rounds));
  for (int warm = 0; warm < 3; ++warm)
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (before) before(i);
      runs[i]();
    }
  for (int round = 0; round < rounds; ++round)
    for (int rep = 0; rep < repetitions; ++rep)
      for (std::size_t i = 0; i < runs.size(); ++i) {
        if (before) before(i);
        const auto start = Clock::now();
        runs[i]();
        times[i][round].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
  std::vector<AlternatedResult> results(runs.size());
  std::vector<double> all0;
  for (const auto& r : times[0]) all0.insert(all0.end(), r.begin(), r.end());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::vector<double> all, ratios;
    for (int round = 0; round < rounds; ++round) {
      all.insert(all.end(), times[i][round].begin(), times[i][round].end());
      ratios.push_back(MedianOf(times[i][round]) / MedianOf(times[0][round]));
    }
    AlternatedResult& r = results[i];
    r.medianUs = MedianOf(all);
    r.referenceUs = MedianOf(all0);
    r.ratio = MedianOf(ratios);
    r.ratioLow = *std::min_element(ratios.begin(), ratios.end());
    r.ratioHigh = *std::max_element(ratios.begin(), ratios.end());
  }
  return results;
}

inline void PrintHeader(const char* reference) {
  std::printf("%-46s %-5s %10s %10s %6s  %s\n", "what", "cache", "median_us", "ref_us", "ratio",
              ("range over rounds; reference: " + std::string(reference)).c_str());
}

inline void PrintRow(const std::string& what, const char* cache, const AlternatedResult& r) {
  std::printf("%-46s %-5s %10.1f %10.1f %6.2f  %.2f-%.2f\n", what.c_str(), cache, r.medianUs, r.referenceUs, r.ratio,
              r.ratioLow, r.ratioHigh);
}

// Hands what a reference copy wrote to a function the compiler cannot see
// through (called by a volatile pointer), so it must keep every byte of it.
inline void KeepObservable(const void* p, std::size_t n) {
  static void (*volatile escape)(const void*, std::size_t) = [](const void*, std::size_t) {};
  escape(p, n);
}

}  // namespace bench
}  // namespace belumira
