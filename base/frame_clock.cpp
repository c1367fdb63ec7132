/*
 * Turns ticks into seconds per frame: the constructor settles on one reader and its matching
 * frequency, and later calls divide the difference of two readings by that frequency.
 */
#include "base/frame_clock.h"

#include <atomic>

namespace belumira {

namespace {
std::atomic<std::uint32_t> g_fallbackClockCount{0};

std::int64_t ReadCounter(TickSource& ticks) { return ticks.ReadPerformanceCounter(); }
std::int64_t ReadMillis(TickSource& ticks) { return static_cast<std::int64_t>(ticks.ReadMilliseconds()); }
}  // namespace

FrameClock::FrameClock(TickSource& ticks) : m_ticks(ticks) {
  highResolution = true;
  // A zero frequency also leads to the fallback, since ElapsedSeconds divides by it.
  if (m_ticks.QueryFrequency(frequency) && frequency > 0) {
    now = &ReadCounter;
  } else {
    highResolution = false;
  }
  if (!highResolution) {
    // fetch_add returns the old count, so only the step from 0 to 1 begins the period; the
    // destructor ends it on the step back.
    if (g_fallbackClockCount.fetch_add(1) == 0) m_ticks.BeginMillisecondPeriod();
    now = &ReadMillis;
    frequency = 1000;
  }
  lastTick = now(m_ticks);
}

FrameClock::~FrameClock() {
  if (!highResolution && g_fallbackClockCount.fetch_sub(1) == 1) m_ticks.EndMillisecondPeriod();
}

float FrameClock::ElapsedSeconds() {
  const std::int64_t t = now(m_ticks);
  // Across the wrap, 5 - 4294967290 gives -4294967285, which the cast below turns into 11 ms.
  std::int64_t d = t - lastTick;
  lastTick = t;
  // The millisecond count is 32 bits: a frame across its wrap is timed by
  // the wrapped difference rather than a huge negative step.
  if (!highResolution) d = static_cast<std::int64_t>(static_cast<std::uint32_t>(d));
  return static_cast<float>(static_cast<double>(d) / static_cast<double>(frequency));
}

void FrameClock::Reset() { lastTick = now(m_ticks); }

std::uint32_t FrameClock::FallbackCount() { return g_fallbackClockCount.load(); }

}  // namespace belumira
