#pragma once
// What the pictures arriving on every connection together may hold: each
// picture's bytes are taken when its header arrives and given back when it
// is queued or dropped, so four senders at once hold no more than one could.
//
// Threads: every connection's thread takes and gives; m_lock guards the
// counts and is a leaf (nothing else is locked while it is held).
#include <cstdint>

#include "base/thread_annotations.h"

namespace belumira {

class PictureRoom {
 public:
  explicit PictureRoom(std::uint64_t capacity) : m_capacity(capacity) {}
  PictureRoom(const PictureRoom&) = delete;
  PictureRoom& operator=(const PictureRoom&) = delete;

  // False when `bytes` do not fit beside what is taken already.
  bool TryTake(std::uint64_t bytes) TS_EXCLUDES(m_lock) {
    MutexLock lock(m_lock);
    if (bytes > m_capacity - m_taken) return false;
    m_taken += bytes;
    if (m_taken > m_peak) m_peak = m_taken;
    return true;
  }
  void Give(std::uint64_t bytes) TS_EXCLUDES(m_lock) {
    MutexLock lock(m_lock);
    m_taken = bytes > m_taken ? 0 : m_taken - bytes;
  }
  std::uint64_t Taken() TS_EXCLUDES(m_lock) {
    MutexLock lock(m_lock);
    return m_taken;
  }
  // The most ever taken at once (for tests and diagnostics).
  std::uint64_t Peak() TS_EXCLUDES(m_lock) {
    MutexLock lock(m_lock);
    return m_peak;
  }
  std::uint64_t Capacity() const { return m_capacity; }

 private:
  const std::uint64_t m_capacity;
  Mutex m_lock;
  std::uint64_t m_taken TS_GUARDED_BY(m_lock) = 0;
  std::uint64_t m_peak TS_GUARDED_BY(m_lock) = 0;
};

}  // namespace belumira
