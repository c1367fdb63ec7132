#include "layers/window_copy_worker.h"

namespace belumira {

WindowCopyWorker::WindowCopyWorker(WindowCopy& copy) : m_copy(copy), m_thread([this] { Run(); }) {}

WindowCopyWorker::~WindowCopyWorker() {
  {
    MutexLock guard(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

bool WindowCopyWorker::Attach(std::uint32_t window, std::uint32_t targetWidth, std::uint32_t targetHeight) {
  MutexLock lock(m_mutex);
  while (m_busy) lock.Wait(m_idle);
  if (!m_copy.Attach(window, targetWidth, targetHeight)) return false;
  m_attached = true;
  m_ready = -1;
  m_gone = false;
  return true;
}

void WindowCopyWorker::Detach() {
  MutexLock lock(m_mutex);
  while (m_busy) lock.Wait(m_idle);
  m_copy.Detach();
  m_attached = false;
  m_requested = false;
  m_ready = -1;
  m_gone = false;
}

void WindowCopyWorker::RequestCopy() {
  {
    MutexLock guard(m_mutex);
    if (!m_attached) return;
    m_requested = true;
  }
  m_wake.notify_one();
}

void WindowCopyWorker::WaitIdle() {
  MutexLock lock(m_mutex);
  while (m_busy || m_requested) lock.Wait(m_idle);
}

WindowCopyWorker::Taken WindowCopyWorker::Hold(WindowPixels& out) {
  MutexLock guard(m_mutex);
  if (m_gone) {
    m_gone = false;
    return Taken::WindowGone;
  }
  if (m_ready < 0) return Taken::Nothing;
  m_reading = m_ready;
  m_ready = -1;
  out = m_pixels[m_reading];
  return Taken::Copied;
}

void WindowCopyWorker::Release() {
  MutexLock guard(m_mutex);
  m_reading = -1;
}

void WindowCopyWorker::Run() {
  MutexLock lock(m_mutex);
  for (;;) {
    while (!m_stop && !(m_requested && m_attached)) lock.Wait(m_wake);
    if (m_stop) return;
    m_requested = false;
    // Never the slot being uploaded; otherwise the other one than last time,
    // so a finished copy not yet taken is overwritten only while the other
    // slot is being read.
    const int slot = m_reading >= 0 ? 1 - m_reading : 1 - m_lastWritten;
    if (m_ready == slot) m_ready = -1;
    m_busy = true;
    lock.Unlock();
    WindowPixels pixels;
    const CopyResult result = m_copy.Copy(slot, pixels);
    lock.Lock();
    m_busy = false;
    m_lastWritten = slot;
    if (result == CopyResult::Copied) {
      m_pixels[slot] = pixels;
      m_ready = slot;
    } else if (result == CopyResult::WindowGone) {
      m_gone = true;
    }
    m_idle.notify_all();
  }
}

}  // namespace belumira
