// Must not compile under -Werror=thread-safety: two locks taken against the
// order written next to them.
#include "base/thread_annotations.h"

namespace belumira {

class Pair {
 public:
  void Both() {
    MutexLock inner(m_inner);
    MutexLock outer(m_outer);
  }

 private:
  Mutex m_outer TS_ACQUIRED_BEFORE(m_inner);
  Mutex m_inner;
};

}  // namespace belumira
