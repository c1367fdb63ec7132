#pragma once
// Counter ticks and the 1 ms timer period the harness's frame loops pace by.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

namespace belumira {

// Time in whole counter ticks; only short differences become floating point.
// The host's device leaves the x87 unit in single precision (no
// D3DCREATE_FPU_PRESERVE), where an absolute tick count in seconds loses
// everything below a few milliseconds.
inline std::int64_t Ticks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

inline std::int64_t TicksPerSecond() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return f.QuadPart;
}

inline double Seconds(std::int64_t ticks) { return static_cast<double>(ticks) / static_cast<double>(TicksPerSecond()); }

// Sleep's granularity is the system timer's; ask for 1 ms while pacing.
class TimerPeriod {
 public:
  TimerPeriod() { timeBeginPeriod(1); }
  ~TimerPeriod() { timeEndPeriod(1); }
  TimerPeriod(const TimerPeriod&) = delete;
  TimerPeriod& operator=(const TimerPeriod&) = delete;
};

}  // namespace belumira
