/*
 * Backs TickSource with the Windows performance counter and multimedia timer; it keeps no state,
 * so pairing the period calls is left to FrameClock.
 */
#include "base/tick_source_win32.h"

#include <windows.h>
#include <mmsystem.h>

namespace belumira {

namespace {
class Win32TickSource : public TickSource {
 public:
  bool QueryFrequency(std::int64_t& frequency) override {
    LARGE_INTEGER f;
    // On failure `frequency` stays untouched and FrameClock falls back to milliseconds.
    if (!QueryPerformanceFrequency(&f)) return false;
    frequency = f.QuadPart;
    return true;
  }
  std::int64_t ReadPerformanceCounter() override {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
  }
  std::uint32_t ReadMilliseconds() override { return timeGetTime(); }
  void BeginMillisecondPeriod() override { timeBeginPeriod(1); }
  // Windows requires the same value as in the matching timeBeginPeriod.
  void EndMillisecondPeriod() override { timeEndPeriod(1); }
};
}  // namespace

std::unique_ptr<TickSource> MakeWin32TickSource() { return std::make_unique<Win32TickSource>(); }

}  // namespace belumira
