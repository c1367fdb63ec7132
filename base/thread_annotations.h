#pragma once
// Clang's thread-safety analysis: which lock guards what, which functions
// need it held, and in which order locks are taken, checked by the compiler
// (-Wthread-safety; an error in the -ci builds). Other compilers see nothing.
//
// libstdc++'s std::mutex carries no annotations, so guarded data sits behind
// `Mutex` and is locked with `MutexLock`. A condition variable waits through
// the lock (`MutexLock::Wait`), and the condition is tested by the caller in
// a loop, where the analysis can see that the lock is held.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TS_ATTRIBUTE(x) __attribute__((x))
#else
#define TS_ATTRIBUTE(x)
#endif

#define TS_CAPABILITY(x) TS_ATTRIBUTE(capability(x))
#define TS_SCOPED_CAPABILITY TS_ATTRIBUTE(scoped_lockable)
#define TS_GUARDED_BY(x) TS_ATTRIBUTE(guarded_by(x))
#define TS_PT_GUARDED_BY(x) TS_ATTRIBUTE(pt_guarded_by(x))
#define TS_ACQUIRED_BEFORE(...) TS_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define TS_ACQUIRED_AFTER(...) TS_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define TS_REQUIRES(...) TS_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define TS_EXCLUDES(...) TS_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define TS_ACQUIRE(...) TS_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define TS_RELEASE(...) TS_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TS_TRY_ACQUIRE(...) TS_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define TS_RETURN_CAPABILITY(x) TS_ATTRIBUTE(lock_returned(x))
#define TS_ASSERT_CAPABILITY(x) TS_ATTRIBUTE(assert_capability(x))
#define TS_NO_THREAD_SAFETY_ANALYSIS TS_ATTRIBUTE(no_thread_safety_analysis)

namespace belumira {

class TS_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() TS_ACQUIRE() { m_mutex.lock(); }
  void unlock() TS_RELEASE() { m_mutex.unlock(); }
  bool try_lock() TS_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex m_mutex;
};

// A scoped lock that a condition variable can wait through, and that can be
// let go early (and taken again) where a call must run without it.
class TS_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) TS_ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
  ~MutexLock() TS_RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() TS_RELEASE() { m_lock.unlock(); }
  void Lock() TS_ACQUIRE() { m_lock.lock(); }

  // The lock is held again when these return.
  void Wait(std::condition_variable& condition) { condition.wait(m_lock); }
  template <class Clock, class Duration>
  std::cv_status WaitUntil(std::condition_variable& condition,
                           const std::chrono::time_point<Clock, Duration>& deadline) {
    return condition.wait_until(m_lock, deadline);
  }
  template <class Rep, class Period>
  std::cv_status WaitFor(std::condition_variable& condition, const std::chrono::duration<Rep, Period>& time) {
    return condition.wait_for(m_lock, time);
  }

 private:
  std::unique_lock<std::mutex> m_lock;
};

}  // namespace belumira
