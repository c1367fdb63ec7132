#include "base/latest_job_worker.h"

#include <utility>

namespace belumira {

LatestJobWorker::LatestJobWorker(std::function<void()> pinCode)
    : m_pinCode(std::move(pinCode)), m_shared(std::make_shared<Shared>()) {}

LatestJobWorker::~LatestJobWorker() {
  Stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(kDefaultStopWaitMs));
}

bool LatestJobWorker::Post(Job job) { return PostAt(std::move(job), std::chrono::steady_clock::time_point::min()); }

bool LatestJobWorker::PostAt(Job job, std::chrono::steady_clock::time_point notBefore) {
  Shared& s = *m_shared;
  Job replaced;  // destroyed outside the lock: it may hold the last of a state
  {
    MutexLock guard(s.lock);
    if (s.stop) return false;
    replaced = std::move(s.waiting);
    s.waiting = std::move(job);
    s.due = notBefore;
    if (!m_thread.joinable()) m_thread = std::thread([shared = m_shared] { Main(shared); });
  }
  s.wake.notify_one();
  return true;
}

void LatestJobWorker::Cancel() {
  Job dropped;  // destroyed outside the lock: it may hold the last of a state
  MutexLock guard(m_shared->lock);
  dropped = std::move(m_shared->waiting);
  m_shared->waiting = nullptr;
}

LatestJobWorker::Stopped LatestJobWorker::Stop(std::chrono::steady_clock::time_point deadline) {
  Shared& s = *m_shared;
  Job dropped;
  bool ended = true;
  {
    MutexLock guard(s.lock);
    s.stop = true;
    dropped = std::move(s.waiting);
    s.waiting = nullptr;
    s.wake.notify_all();
    if (m_thread.joinable()) {
      // An idle thread ends at once, whatever the deadline: only a job in
      // flight is waited for until it, and left running past it.
      while (!s.ended) {
        if (!s.busy) {
          guard.Wait(s.idle);
        } else if (guard.WaitUntil(s.idle, deadline) == std::cv_status::timeout) {
          break;
        }
      }
      ended = s.ended;
    }
  }
  if (!m_thread.joinable()) return Stopped::kJoined;
  if (ended) {
    m_thread.join();
    return Stopped::kJoined;
  }
  // A job cannot be cancelled: it holds what it uses, and our code must stay
  // loaded until it returns.
  if (m_pinCode) m_pinCode();
  m_thread.detach();
  return Stopped::kLeftRunning;
}

bool LatestJobWorker::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  Shared& s = *m_shared;
  MutexLock guard(s.lock);
  while (s.busy || s.waiting) {
    if (guard.WaitUntil(s.idle, deadline) == std::cv_status::timeout) return !s.busy && !s.waiting;
  }
  return true;
}

void LatestJobWorker::Main(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  MutexLock guard(s.lock);
  for (;;) {
    while (!s.stop && (!s.waiting || std::chrono::steady_clock::now() < s.due)) {
      if (s.waiting) {
        guard.WaitUntil(s.wake, s.due);
      } else {
        guard.Wait(s.wake);
      }
    }
    if (s.stop) break;
    Job job = std::move(s.waiting);
    s.waiting = nullptr;
    s.busy = true;
    guard.Unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own errors; nothing may end the host from here.
    }
    job = nullptr;
    guard.Lock();
    s.busy = false;
    s.idle.notify_all();
  }
  s.ended = true;
  s.idle.notify_all();
}

}  // namespace belumira
