// Must not compile under -Werror=thread-safety: a guarded value written
// without its lock.
#include "base/thread_annotations.h"

namespace belumira {

class Counter {
 public:
  void Add() { ++m_value; }

 private:
  Mutex m_lock;
  int m_value TS_GUARDED_BY(m_lock) = 0;
};

}  // namespace belumira
