#include "layers/window_copy_worker.h"

#include <chrono>
#include <condition_variable>
#include <utility>

#include "base/log.h"

namespace belumira {

struct WindowCopyWorker::State {
  explicit State(std::shared_ptr<WindowCopy> c) : copy(std::move(c)) {}

  // Waits until no copy runs, at most until `deadline`; false if it passed.
  bool WaitNoCopy(MutexLock& lock, std::chrono::steady_clock::time_point deadline) TS_REQUIRES(mutex) {
    while (busy) {
      if (lock.WaitUntil(idle, deadline) == std::cv_status::timeout) return !busy;
    }
    return true;
  }

  const std::shared_ptr<WindowCopy> copy;
  Mutex mutex;
  std::condition_variable idle;  // a copy ended
  bool attached TS_GUARDED_BY(mutex) = false;
  bool busy TS_GUARDED_BY(mutex) = false;
  bool gone TS_GUARDED_BY(mutex) = false;
  bool abandoned TS_GUARDED_BY(mutex) = false;
  int ready TS_GUARDED_BY(mutex) = -1;    // slot of the newest finished copy not yet taken
  int reading TS_GUARDED_BY(mutex) = -1;  // slot the drawing thread is uploading from
  int lastWritten TS_GUARDED_BY(mutex) = 1;
  // A slot is written by the worker outside the lock only while it is
  // neither `ready` nor `reading`; handed over under the lock.
  WindowPixels pixels[2] TS_GUARDED_BY(mutex);
};

namespace {
std::chrono::steady_clock::time_point CopyDeadline() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(WindowCopyWorker::kCopyWaitMs);
}
}  // namespace

WindowCopyWorker::WindowCopyWorker(std::shared_ptr<WindowCopy> copy, std::function<void()> pinCode)
    : m_state(std::make_shared<State>(std::move(copy))), m_worker(std::move(pinCode)) {}

WindowCopyWorker::~WindowCopyWorker() {
  if (m_worker.Stop(CopyDeadline()) == LatestJobWorker::Stopped::kLeftRunning)
    LOG_LINE("Window copy still running at release: left to finish alone");
}

bool WindowCopyWorker::Attach(std::uint32_t window, std::uint32_t targetWidth, std::uint32_t targetHeight) {
  State& s = *m_state;
  {
    MutexLock lock(s.mutex);
    if (!s.abandoned && s.WaitNoCopy(lock, CopyDeadline())) {
      if (!s.copy->Attach(window, targetWidth, targetHeight)) return false;
      s.attached = true;
      s.ready = -1;
      s.gone = false;
      return true;
    }
  }
  Abandon();
  return false;
}

void WindowCopyWorker::Detach() {
  State& s = *m_state;
  {
    MutexLock lock(s.mutex);
    const bool copyDone = !s.abandoned && s.WaitNoCopy(lock, CopyDeadline());
    // Left running, the copy keeps its window: we only forget it.
    if (copyDone) s.copy->Detach();
    s.attached = false;
    s.ready = -1;
    s.gone = false;
    if (copyDone) return;
  }
  Abandon();
}

void WindowCopyWorker::Abandon() {
  {
    MutexLock lock(m_state->mutex);
    if (m_state->abandoned) return;
    m_state->abandoned = true;
    m_state->attached = false;
  }
  m_abandoned = true;
  LOG_LINE("Window copy did not return: left to finish alone, the next attach copies afresh");
  // The copy holds the state and the WindowCopy; the worker pins our code.
  m_worker.Stop(std::chrono::steady_clock::now());
}

void WindowCopyWorker::RequestCopy() {
  {
    MutexLock guard(m_state->mutex);
    if (!m_state->attached) return;
  }
  // Posted while a copy runs, it replaces one still waiting: requests merge.
  m_worker.Post([state = m_state] { Run(*state); });
}

void WindowCopyWorker::WaitIdle() { m_worker.WaitIdle(std::chrono::steady_clock::now() + std::chrono::seconds(30)); }

WindowCopyWorker::Taken WindowCopyWorker::Hold(WindowPixels& out) {
  State& s = *m_state;
  MutexLock guard(s.mutex);
  if (s.abandoned) return Taken::Nothing;
  if (s.gone) {
    s.gone = false;
    return Taken::WindowGone;
  }
  if (s.ready < 0) return Taken::Nothing;
  s.reading = s.ready;
  s.ready = -1;
  out = s.pixels[s.reading];
  return Taken::Copied;
}

void WindowCopyWorker::Release() {
  MutexLock guard(m_state->mutex);
  m_state->reading = -1;
}

void WindowCopyWorker::Run(State& s) {
  int slot;
  {
    MutexLock lock(s.mutex);
    if (!s.attached) return;  // detached since the request
    // Never the slot being uploaded; otherwise the other one than last time,
    // so a finished copy not yet taken is overwritten only while the other
    // slot is being read.
    slot = s.reading >= 0 ? 1 - s.reading : 1 - s.lastWritten;
    if (s.ready == slot) s.ready = -1;
    s.busy = true;
  }
  WindowPixels pixels;
  const CopyResult result = s.copy->Copy(slot, pixels);
  MutexLock lock(s.mutex);
  s.busy = false;
  s.lastWritten = slot;
  if (result == CopyResult::Copied) {
    s.pixels[slot] = pixels;
    s.ready = slot;
  } else if (result == CopyResult::WindowGone) {
    s.gone = true;
  }
  s.idle.notify_all();
}

}  // namespace belumira
