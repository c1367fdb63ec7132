// Compiles cleanly under -Werror=thread-safety: the same shapes done right,
// so the refusals above are for the fault alone.
#include "base/thread_annotations.h"

#include <condition_variable>

namespace belumira {

class Counter {
 public:
  void Add() {
    MutexLock guard(m_lock);
    ++m_value;
    m_changed.notify_all();
  }
  void WaitForOne() {
    MutexLock guard(m_lock);
    while (m_value == 0) guard.Wait(m_changed);
  }
  void AddLocked() TS_REQUIRES(m_lock) { ++m_value; }
  void Both() {
    MutexLock outer(m_outer);
    MutexLock inner(m_inner);
  }

 private:
  Mutex m_lock;
  std::condition_variable m_changed;
  int m_value TS_GUARDED_BY(m_lock) = 0;
  Mutex m_outer TS_ACQUIRED_BEFORE(m_inner);
  Mutex m_inner;
};

}  // namespace belumira
