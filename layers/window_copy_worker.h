#pragma once
// The movie layer's window copy, off the drawing thread. A worker thread
// copies the window into one of the WindowCopy's two output-sized buffers
// when the drawing thread asks (RequestCopy: the 1/60 s throttle stays with
// the frame); the drawing thread takes the newest finished copy and uploads
// it while the worker writes the other buffer.
//
// Threads: the drawing thread calls everything here; the worker thread only
// runs WindowCopy::Copy. m_mutex guards the slots and flags; Attach and
// Detach wait for a copy in flight (one copy at most), nothing else waits.
#include <condition_variable>
#include <cstdint>
#include <thread>

#include "base/thread_annotations.h"
#include "layers/window_copy.h"

namespace belumira {

class WindowCopyWorker {
 public:
  explicit WindowCopyWorker(WindowCopy& copy);
  WindowCopyWorker(const WindowCopyWorker&) = delete;
  WindowCopyWorker& operator=(const WindowCopyWorker&) = delete;
  ~WindowCopyWorker();  // ends the worker, after the copy in flight

  // WindowCopy::Attach / Detach once no copy is in flight; finished copies
  // of the earlier window are dropped.
  bool Attach(std::uint32_t window, std::uint32_t targetWidth, std::uint32_t targetHeight);
  void Detach();

  // A copy is due. Returns at once; requests while one runs merge into one.
  void RequestCopy();

  enum class Taken { Nothing, Copied, WindowGone };
  // The newest copy finished since the last call: `use(pixels)` runs with it
  // (the worker does not write that buffer meanwhile). WindowGone once when
  // the worker found the window destroyed.
  template <typename Use>
  Taken TakeNewest(Use&& use) {
    WindowPixels pixels;
    const Taken taken = Hold(pixels);
    if (taken != Taken::Copied) return taken;
    try {
      use(pixels);
    } catch (...) {
      Release();
      throw;
    }
    Release();
    return taken;
  }

  // Until no request is waiting and no copy runs (tests, benchmarks).
  void WaitIdle();

 private:
  void Run() TS_EXCLUDES(m_mutex);
  Taken Hold(WindowPixels& out) TS_EXCLUDES(m_mutex);
  void Release() TS_EXCLUDES(m_mutex);

  WindowCopy& m_copy;
  Mutex m_mutex;
  std::condition_variable m_wake;  // the worker: a request, or the end
  std::condition_variable m_idle;  // the drawing thread: a copy ended
  bool m_stop TS_GUARDED_BY(m_mutex) = false;
  bool m_attached TS_GUARDED_BY(m_mutex) = false;
  bool m_requested TS_GUARDED_BY(m_mutex) = false;
  bool m_busy TS_GUARDED_BY(m_mutex) = false;
  bool m_gone TS_GUARDED_BY(m_mutex) = false;
  int m_ready TS_GUARDED_BY(m_mutex) = -1;    // slot of the newest finished copy not yet taken
  int m_reading TS_GUARDED_BY(m_mutex) = -1;  // slot the drawing thread is uploading from
  int m_lastWritten TS_GUARDED_BY(m_mutex) = 1;
  // A slot is written by the worker outside the lock only while it is
  // neither m_ready nor m_reading; handed over under the lock.
  WindowPixels m_pixels[2] TS_GUARDED_BY(m_mutex);
  std::thread m_thread;  // last: starts once the rest is set up
};

}  // namespace belumira
