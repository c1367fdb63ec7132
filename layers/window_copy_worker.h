#pragma once
// The movie layer's window copy, off the drawing thread. A worker thread
// copies the window into one of the WindowCopy's two output-sized buffers
// when the drawing thread asks (RequestCopy: the 1/60 s throttle stays with
// the frame); the drawing thread takes the newest finished copy and uploads
// it while the worker writes the other buffer.
//
// Threads: the drawing thread calls everything here; the worker (a
// LatestJobWorker) only runs WindowCopy::Copy. Everything a copy touches,
// the WindowCopy included, lives in a shared State, so a copy that does not
// return can be left to finish alone. The state's mutex guards the slots and
// flags; Attach, Detach and the end wait for a copy in flight, at most
// kCopyWaitMs: past it the copy is left running (our code pinned) with what
// it holds, and this worker copies no more.
#include <cstdint>
#include <functional>
#include <memory>

#include "base/latest_job_worker.h"
#include "base/thread_annotations.h"
#include "layers/window_copy.h"

namespace belumira {

class WindowCopyWorker {
 public:
  // How long a slot waits for a copy in flight. A copy of another
  // process's window, scaled, takes a few hundred milliseconds under Wine on
  // a busy machine; one that takes longer has hung in the window system.
  static constexpr int kCopyWaitMs = 2000;

  // pinCode keeps our code loaded for a copy left running (may be empty
  // where nothing unloads it, as in tests).
  explicit WindowCopyWorker(std::shared_ptr<WindowCopy> copy, std::function<void()> pinCode = {});
  WindowCopyWorker(const WindowCopyWorker&) = delete;
  WindowCopyWorker& operator=(const WindowCopyWorker&) = delete;
  ~WindowCopyWorker();  // ends the worker, after the copy in flight (at most kCopyWaitMs)

  // WindowCopy::Attach / Detach once no copy is in flight; finished copies
  // of the earlier window are dropped. Attach is false, and Detach only
  // forgets the window, once a copy was left running.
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
  // A copy did not return within kCopyWaitMs and was left running: the
  // WindowCopy is its own until it returns (its graphics must stay up).
  bool Abandoned() const { return m_abandoned; }

 private:
  struct State;
  static void Run(State& s);
  Taken Hold(WindowPixels& out);
  void Release();
  // Drawing thread: the copy in flight could not be waited for.
  void Abandon();

  std::shared_ptr<State> m_state;
  LatestJobWorker m_worker;
  bool m_abandoned = false;  // drawing thread
};

}  // namespace belumira
