// The movie layer's copy worker with a copy that takes time: the drawing
// thread never reads a buffer while the worker writes it, and never waits for
// a copy except in Attach and Detach. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "layers/window_copy_worker.h"

using namespace belumira;

namespace {

// Fills the whole slot with one byte value per copy, slowly, so a torn read
// would see two values.
class SlowCopy : public WindowCopy {
 public:
  static constexpr std::uint32_t kW = 64, kH = 32;
  std::atomic<bool> gone{false};
  std::atomic<int> copies{0};

  bool StartGraphics() override { return true; }
  void StopGraphics() override {}
  bool Attach(std::uint32_t window, std::uint32_t, std::uint32_t) override { return window != 0; }
  void Detach() override {}
  CopyResult Copy(int slot, WindowPixels& out) override {
    if (gone) return CopyResult::WindowGone;
    auto& buffer = m_buffers[slot];
    buffer.resize(kW * kH * 4);
    const std::uint8_t value = static_cast<std::uint8_t>(++copies);
    for (std::size_t i = 0; i < buffer.size(); i += 512) {
      std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(i),
                buffer.begin() + static_cast<std::ptrdiff_t>(std::min(buffer.size(), i + 512)), value);
      std::this_thread::yield();
    }
    out = WindowPixels{buffer.data(), kW * 4, kW, kH};
    return CopyResult::Copied;
  }

 private:
  std::vector<std::uint8_t> m_buffers[kSlots];
};

TEST(WindowCopyWorker, TheDrawingThreadNeverSeesAHalfWrittenCopy) {
  SlowCopy copy;
  WindowCopyWorker worker(copy);
  ASSERT_TRUE(worker.Attach(1, SlowCopy::kW, SlowCopy::kH));
  int taken = 0, torn = 0;
  std::uint8_t lastValue = 0;
  // A number of copies, not a time: on a loaded machine (ThreadSanitizer, a
  // shared CI runner) 300 ms held as few as 5. The time bound only ends a hang.
  constexpr int kCopies = 20;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (taken < kCopies && std::chrono::steady_clock::now() < end) {
    worker.RequestCopy();
    const auto result = worker.TakeNewest([&](const WindowPixels& p) {
      const std::uint8_t first = p.data[0];
      for (std::size_t i = 0; i < p.pitch * p.height; ++i) torn += p.data[i] != first;
      EXPECT_NE(first, lastValue) << "each copy is taken once";
      lastValue = first;
      ++taken;
    });
    EXPECT_NE(result, WindowCopyWorker::Taken::WindowGone);
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(taken, kCopies);
  EXPECT_GE(copy.copies.load(), taken);
}

TEST(WindowCopyWorker, NothingIsTakenWithoutACopyAndAGoneWindowIsToldOnce) {
  SlowCopy copy;
  WindowCopyWorker worker(copy);
  int uses = 0;
  auto use = [&](const WindowPixels&) { ++uses; };
  worker.RequestCopy();  // nothing attached: ignored
  worker.WaitIdle();
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::Nothing);
  ASSERT_TRUE(worker.Attach(1, SlowCopy::kW, SlowCopy::kH));
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::Nothing);
  worker.RequestCopy();
  worker.WaitIdle();
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::Copied);
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::Nothing) << "the same copy is not uploaded twice";
  EXPECT_EQ(uses, 1);
  copy.gone = true;
  worker.RequestCopy();
  worker.WaitIdle();
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::WindowGone);
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::Nothing);
  worker.Detach();
  copy.gone = false;
  worker.RequestCopy();  // detached: ignored
  worker.WaitIdle();
  EXPECT_EQ(copy.copies.load(), 1);
}

TEST(WindowCopyWorker, DetachWhileCopyingWaitsForTheCopyAndDropsIt) {
  SlowCopy copy;
  WindowCopyWorker worker(copy);
  ASSERT_TRUE(worker.Attach(1, SlowCopy::kW, SlowCopy::kH));
  for (int i = 0; i < 50; ++i) {
    worker.RequestCopy();
    worker.Detach();
    EXPECT_EQ(worker.TakeNewest([](const WindowPixels&) {}), WindowCopyWorker::Taken::Nothing);
    ASSERT_TRUE(worker.Attach(1, SlowCopy::kW, SlowCopy::kH));
  }
}

}  // namespace
