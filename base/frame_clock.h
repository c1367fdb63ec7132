#pragma once
// The single tick source of all animation: elapsed seconds per frame as a
// 32-bit float. Prefers the performance counter, falls back to the
// multimedia millisecond timer (with a 1 ms system timer period while any
// fallback clock exists).
#include <cstdint>

namespace belumira {

// The platform's counters, behind an interface so tests drive time.
class TickSource {
 public:
  virtual ~TickSource() = default;
  // QueryPerformanceFrequency; false when there is no performance counter.
  virtual bool QueryFrequency(std::int64_t& frequency) = 0;
  virtual std::int64_t ReadPerformanceCounter() = 0;
  // timeGetTime: 32-bit milliseconds, wraps after about 49.7 days.
  virtual std::uint32_t ReadMilliseconds() = 0;
  // timeBeginPeriod(1) / timeEndPeriod(1).
  virtual void BeginMillisecondPeriod() = 0;
  virtual void EndMillisecondPeriod() = 0;
};

class FrameClock {
 public:
  using Reader = std::int64_t (*)(TickSource&);

  explicit FrameClock(TickSource& ticks);
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // Seconds since the previous call (or since creation or Reset).
  float ElapsedSeconds();
  // After a pause: the next frame does not count the pause.
  void Reset();

  bool HighResolution() const { return highResolution; }
  std::int64_t Frequency() const { return frequency; }

  // How many fallback clocks hold the 1 ms timer period.
  static std::uint32_t FallbackCount();

 private:
  TickSource& m_ticks;
  Reader now = nullptr;
  bool highResolution = false;
  std::int64_t frequency = 0;
  std::int64_t lastTick = 0;
};

}  // namespace belumira
