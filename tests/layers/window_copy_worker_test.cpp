// The movie layer's copy worker with a copy that takes time: the drawing
// thread never reads a buffer while the worker writes it, and never waits for
// a copy except in Attach and Detach, and those only until their bound. Also
// run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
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
  auto copy = std::make_shared<SlowCopy>();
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
  EXPECT_GE(copy->copies.load(), taken);
}

TEST(WindowCopyWorker, NothingIsTakenWithoutACopyAndAGoneWindowIsToldOnce) {
  auto copy = std::make_shared<SlowCopy>();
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
  copy->gone = true;
  worker.RequestCopy();
  worker.WaitIdle();
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::WindowGone);
  EXPECT_EQ(worker.TakeNewest(use), WindowCopyWorker::Taken::Nothing);
  worker.Detach();
  copy->gone = false;
  worker.RequestCopy();  // detached: ignored
  worker.WaitIdle();
  EXPECT_EQ(copy->copies.load(), 1);
}

TEST(WindowCopyWorker, DetachWhileCopyingWaitsForTheCopyAndDropsIt) {
  auto copy = std::make_shared<SlowCopy>();
  WindowCopyWorker worker(copy);
  ASSERT_TRUE(worker.Attach(1, SlowCopy::kW, SlowCopy::kH));
  for (int i = 0; i < 50; ++i) {
    worker.RequestCopy();
    worker.Detach();
    EXPECT_EQ(worker.TakeNewest([](const WindowPixels&) {}), WindowCopyWorker::Taken::Nothing);
    ASSERT_TRUE(worker.Attach(1, SlowCopy::kW, SlowCopy::kH));
  }
}

// A copy that does not return until the test lets it, as a window system
// call that hangs. It writes its own buffer when it does.
class StuckCopy : public WindowCopy {
 public:
  std::atomic<bool> entered{false};
  std::atomic<int> graphicsStops{0};

  bool StartGraphics() override { return true; }
  void StopGraphics() override { ++graphicsStops; }
  bool Attach(std::uint32_t window, std::uint32_t, std::uint32_t) override { return window != 0; }
  void Detach() override {}
  CopyResult Copy(int, WindowPixels& out) override {
    entered = true;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait(lock, [this] { return m_let; });
    }
    m_buffer.assign(64, 0x5A);
    out = WindowPixels{m_buffer.data(), 16, 4, 4};
    return CopyResult::Copied;
  }
  void Let() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_let = true;
    m_wake.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_let = false;
  std::vector<std::uint8_t> m_buffer;
};

template <typename Done>
bool Within(std::chrono::milliseconds bound, Done done) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A copy that never returns: Detach gives up on it after its bound, the
// worker copies no more, its end does not wait again, and the copy, when it
// does return, still has its WindowCopy and state (AddressSanitizer and
// ThreadSanitizer watch it).
TEST(WindowCopyWorker, ACopyThatNeverReturnsHoldsDetachOnlyUntilItsBound) {
  auto copy = std::make_shared<StuckCopy>();
  const std::weak_ptr<StuckCopy> watch = copy;
  auto worker = std::make_unique<WindowCopyWorker>(copy);
  ASSERT_TRUE(worker->Attach(1, 4, 4));
  worker->RequestCopy();
  ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return copy->entered.load(); }));

  auto detach = std::async(std::launch::async, [&] { worker->Detach(); });
  const auto bound = std::chrono::milliseconds(WindowCopyWorker::kCopyWaitMs + 5000);
  const bool returned = detach.wait_for(bound) == std::future_status::ready;
  if (!returned) {
    copy->Let();  // so the test ends either way
    detach.wait();
  }
  ASSERT_TRUE(returned) << "Detach waited for the copy without a bound";
  EXPECT_TRUE(worker->Abandoned());
  EXPECT_FALSE(worker->Attach(1, 4, 4));
  worker->RequestCopy();
  EXPECT_EQ(worker->TakeNewest([](const WindowPixels&) {}), WindowCopyWorker::Taken::Nothing);

  const auto before = std::chrono::steady_clock::now();
  worker.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(WindowCopyWorker::kCopyWaitMs));
  copy.reset();
  const std::shared_ptr<StuckCopy> stillHeld = watch.lock();
  ASSERT_NE(stillHeld, nullptr) << "the copy in flight lost its WindowCopy";
  stillHeld->Let();
  // Its job lets go of the state, and so of the WindowCopy, once it returns.
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return watch.use_count() == 1; }));
  EXPECT_EQ(stillHeld->graphicsStops.load(), 0);
}

}  // namespace
