#pragma once
// A worker thread that runs the latest job it is given: a job posted while
// another runs waits, and replaces any job still waiting, so requests made
// while the worker is busy merge into one more run of the newest. Stopping
// waits for the job in flight until a deadline; past it the thread is left
// to finish alone with its shared state (the job keeps what it uses alive),
// and the module that holds our code is pinned so that code stays loaded.
// A job may be given a time before which it does not start (a retry, a
// time-out); a job posted after it replaces it all the same.
//
// Threads: any thread posts, cancels and stops (one owner at a time); jobs
// run on the worker thread, without any lock of the worker held.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>

#include "base/thread_annotations.h"

namespace belumira {

class LatestJobWorker {
 public:
  using Job = std::function<void()>;
  // pinCode: keeps our code loaded for the rest of the process (may be empty
  // where nothing unloads it, as in tests).
  explicit LatestJobWorker(std::function<void()> pinCode);
  LatestJobWorker(const LatestJobWorker&) = delete;
  LatestJobWorker& operator=(const LatestJobWorker&) = delete;
  // Stops with kDefaultStopWaitMs.
  ~LatestJobWorker();

  static constexpr int kDefaultStopWaitMs = 1000;

  // Runs `job` after the one in flight, in place of any still waiting; the
  // thread starts at the first post. False (the job dropped) once stopped.
  bool Post(Job job);
  // As Post, but the job does not start before `notBefore`.
  bool PostAt(Job job, std::chrono::steady_clock::time_point notBefore);
  // Drops the job still waiting, if any.
  void Cancel();

  enum class Stopped { kJoined, kLeftRunning };
  // No job starts once this is called. Waits until `deadline` for the job in
  // flight; one still running then is left to finish alone (pinned). An
  // idle thread is joined, even with the deadline passed.
  Stopped Stop(std::chrono::steady_clock::time_point deadline);
  // Until no job waits (also for its time) or runs, at most until
  // `deadline`; false if it passed.
  bool WaitIdle(std::chrono::steady_clock::time_point deadline);

 private:
  struct Shared {
    Mutex lock;
    std::condition_variable wake;  // a job or the stop
    std::condition_variable idle;  // a job ended, or the thread did
    Job waiting TS_GUARDED_BY(lock);
    std::chrono::steady_clock::time_point due TS_GUARDED_BY(lock);  // the waiting job's
    bool busy TS_GUARDED_BY(lock) = false;
    bool stop TS_GUARDED_BY(lock) = false;
    bool ended TS_GUARDED_BY(lock) = false;
  };
  static void Main(const std::shared_ptr<Shared>& shared);

  std::function<void()> m_pinCode;
  std::shared_ptr<Shared> m_shared;
  // Started and ended by the owner only.
  std::thread m_thread;
};

}  // namespace belumira
