/*
 * Drives FrameClock from a fake tick source whose counter and millisecond values the tests set by
 * hand, so the expected times don't depend on real time. Clocks on the millisecond fallback share
 * a static count, which the fallback test expects to start from zero.
 */
#include <gtest/gtest.h>

#include "base/frame_clock.h"
#include "fakes/fake_tick_source.h"

using namespace belumira;

namespace {

TEST(FrameClock, PerformanceCounterFramesTwentyMillisecondsApart) {
  for (std::int64_t frequency : {10'000'000LL, 3'579'545LL, 1'000LL}) {
    fakes::FakeTickSource ticks;
    ticks.counterFrequency = frequency;
    ticks.counter = 123456789;
    FrameClock clock(ticks);
    EXPECT_TRUE(clock.HighResolution());
    ticks.counter += frequency / 50;  // 20 ms; 200000 ticks at 10 MHz
    // 3579545 / 50 truncates to 71590 ticks, about 0.25 microseconds short of 20 ms, which the
    // tolerance absorbs.
    EXPECT_NEAR(clock.ElapsedSeconds(), 0.02f, 1e-6f) << frequency;
    EXPECT_EQ(ticks.beginPeriodCalls, 0);
  }
}

TEST(FrameClock, ResetDropsThePause) {
  fakes::FakeTickSource ticks;
  FrameClock clock(ticks);
  ticks.counter += 50'000'000;  // a 5 s pause
  clock.Reset();
  ticks.counter += 166'667;
  EXPECT_NEAR(clock.ElapsedSeconds(), 0.0166667f, 1e-6f);
  // No tick has passed since the previous read, which itself began a new interval.
  EXPECT_FLOAT_EQ(clock.ElapsedSeconds(), 0.0f);
}

TEST(FrameClock, FallbackRunsOnMillisecondsWithOneMillisecondPeriod) {
  fakes::FakeTickSource ticks;
  ticks.hasCounter = false;
  ticks.milliseconds = 1000;
  {
    // The nested blocks end the two clocks in turn: the period must be dropped only with the last
    // one.
    FrameClock clock(ticks);
    EXPECT_FALSE(clock.HighResolution());
    EXPECT_EQ(clock.Frequency(), 1000);
    EXPECT_EQ(FrameClock::FallbackCount(), 1u);
    EXPECT_EQ(ticks.beginPeriodCalls, 1);
    {
      FrameClock second(ticks);  // the period is raised once for all clocks
      EXPECT_EQ(FrameClock::FallbackCount(), 2u);
      EXPECT_EQ(ticks.beginPeriodCalls, 1);
    }
    EXPECT_EQ(ticks.endPeriodCalls, 0);
    ticks.milliseconds += 16;
    EXPECT_FLOAT_EQ(clock.ElapsedSeconds(), 0.016f);
  }
  EXPECT_EQ(FrameClock::FallbackCount(), 0u);
  EXPECT_EQ(ticks.endPeriodCalls, 1);
}

TEST(FrameClock, FallbackFrameAcrossTheMillisecondWrap) {
  fakes::FakeTickSource ticks;
  ticks.hasCounter = false;
  ticks.milliseconds = 0xFFFFFFF0u;
  FrameClock clock(ticks);
  // In unsigned 32-bit arithmetic 0x10 - 0xFFFFFFF0 is 0x20, that is 32.
  ticks.milliseconds = 0x00000010u;  // wrapped: 32 ms later
  EXPECT_FLOAT_EQ(clock.ElapsedSeconds(), 0.032f);
}

TEST(FrameClock, ZeroFrequencyCountsAsNoCounter) {
  fakes::FakeTickSource ticks;
  ticks.counterFrequency = 0;
  FrameClock clock(ticks);
  EXPECT_FALSE(clock.HighResolution());
  EXPECT_EQ(clock.Frequency(), 1000);
}

}  // namespace
