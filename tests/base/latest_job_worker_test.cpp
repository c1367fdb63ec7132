// The worker the loaders run on: the latest job wins, a stop waits for the
// job in flight until its deadline and then leaves it running, pinned.
// Also run under ThreadSanitizer.
#include "base/latest_job_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace belumira;

namespace {

using Clock = std::chrono::steady_clock;

// A door a job waits at until the test opens it; shared, so a job left
// running keeps it.
struct Door {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;
  std::vector<int> ran;

  void Pass(int id) {
    std::unique_lock<std::mutex> guard(lock);
    ++waiting;
    changed.notify_all();
    changed.wait(guard, [this] { return open; });
    ran.push_back(id);
    changed.notify_all();
  }
  void Record(int id) {
    std::lock_guard<std::mutex> guard(lock);
    ran.push_back(id);
    changed.notify_all();
  }
  void WaitForWaiter() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return waiting > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> guard(lock);
    open = true;
    changed.notify_all();
  }
  std::vector<int> Ran() {
    std::lock_guard<std::mutex> guard(lock);
    return ran;
  }
};

TEST(LatestJobWorker, JobsPostedWhileOneRunsMergeIntoTheLatest) {
  auto door = std::make_shared<Door>();
  LatestJobWorker worker({});
  ASSERT_TRUE(worker.Post([door] { door->Pass(1); }));
  door->WaitForWaiter();
  for (int id = 2; id <= 5; ++id) ASSERT_TRUE(worker.Post([door, id] { door->Record(id); }));
  door->Open();
  ASSERT_TRUE(worker.WaitIdle(Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(door->Ran(), (std::vector<int>{1, 5}));
  EXPECT_EQ(worker.Stop(Clock::now() + std::chrono::seconds(30)), LatestJobWorker::Stopped::kJoined);
}

TEST(LatestJobWorker, CancelDropsTheWaitingJob) {
  auto door = std::make_shared<Door>();
  LatestJobWorker worker({});
  worker.Post([door] { door->Pass(1); });
  door->WaitForWaiter();
  worker.Post([door] { door->Record(2); });
  worker.Cancel();
  door->Open();
  ASSERT_TRUE(worker.WaitIdle(Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(door->Ran(), std::vector<int>{1});
}

// Past the deadline the stop returns, pins our code and leaves the job to
// finish on its own with what it holds; nothing waiting starts.
TEST(LatestJobWorker, AStopPastItsDeadlinePinsAndLeavesTheJobRunning) {
  auto door = std::make_shared<Door>();
  std::atomic<int> pins{0};
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    LatestJobWorker worker([&pins] { ++pins; });
    worker.Post([door, finished] {
      door->Pass(1);
      *finished = true;
    });
    door->WaitForWaiter();
    worker.Post([door] { door->Record(2); });
    const auto start = Clock::now();
    EXPECT_EQ(worker.Stop(start + std::chrono::milliseconds(50)), LatestJobWorker::Stopped::kLeftRunning);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(pins.load(), 1);
    EXPECT_FALSE(worker.Post([door] { door->Record(3); })) << "no job after the stop";
  }  // the worker object goes while its thread still runs
  door->Open();
  while (!*finished) std::this_thread::yield();
  EXPECT_EQ(door->Ran(), std::vector<int>{1});
  EXPECT_EQ(pins.load(), 1);
}

TEST(LatestJobWorker, AStopWithNothingRunningJoinsWithoutPinning) {
  int pins = 0;
  LatestJobWorker never([&pins] { ++pins; });
  EXPECT_EQ(never.Stop(Clock::now()), LatestJobWorker::Stopped::kJoined);  // no thread was started
  LatestJobWorker worker([&pins] { ++pins; });
  auto door = std::make_shared<Door>();
  worker.Post([door] { door->Record(1); });
  ASSERT_TRUE(worker.WaitIdle(Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(worker.Stop(Clock::now() + std::chrono::seconds(30)), LatestJobWorker::Stopped::kJoined);
  EXPECT_EQ(pins, 0);
  EXPECT_EQ(door->Ran(), std::vector<int>{1});
}

// Two workers stopped together with one deadline (a frame's two loaders):
// when the first used it all up, the idle second is still joined, not
// reported left running and pinned.
TEST(LatestJobWorker, AnIdleWorkerIsJoinedEvenPastTheDeadline) {
  int pins = 0;
  for (int round = 0; round < 50; ++round) {
    LatestJobWorker worker([&pins] { ++pins; });
    auto door = std::make_shared<Door>();
    worker.Post([door] { door->Record(1); });
    ASSERT_TRUE(worker.WaitIdle(Clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(worker.Stop(Clock::now() - std::chrono::seconds(1)), LatestJobWorker::Stopped::kJoined);
  }
  EXPECT_EQ(pins, 0);
}

// A job given a time starts no earlier; a job posted after it replaces it
// and runs at once (a retry pause cut short by new work).
TEST(LatestJobWorker, ATimedJobWaitsForItsTimeUnlessReplaced) {
  auto door = std::make_shared<Door>();
  LatestJobWorker worker({});
  const auto notBefore = Clock::now() + std::chrono::milliseconds(100);
  auto ranAt = std::make_shared<std::atomic<Clock::rep>>(0);
  ASSERT_TRUE(worker.PostAt(
      [door, ranAt] {
        ranAt->store(Clock::now().time_since_epoch().count());
        door->Record(1);
      },
      notBefore));
  ASSERT_TRUE(worker.WaitIdle(Clock::now() + std::chrono::seconds(30)));
  EXPECT_GE(ranAt->load(), notBefore.time_since_epoch().count());
  ASSERT_TRUE(worker.PostAt([door] { door->Record(2); }, Clock::now() + std::chrono::hours(1)));
  ASSERT_TRUE(worker.Post([door] { door->Record(3); }));
  ASSERT_TRUE(worker.WaitIdle(Clock::now() + std::chrono::seconds(30)));
  EXPECT_EQ(door->Ran(), (std::vector<int>{1, 3}));
  // One still waiting for its time is dropped by the stop, not waited for.
  ASSERT_TRUE(worker.PostAt([door] { door->Record(4); }, Clock::now() + std::chrono::hours(1)));
  EXPECT_EQ(worker.Stop(Clock::now() + std::chrono::seconds(30)), LatestJobWorker::Stopped::kJoined);
  EXPECT_EQ(door->Ran(), (std::vector<int>{1, 3}));
}

}  // namespace
