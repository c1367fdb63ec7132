#pragma once
// Carries the operator's requests to the plug-in: a worker takes everything
// queued and sends it in order over one pipe connection, which it keeps
// while requests flow (a fresh key block only when it connects) and closes
// after kKeepMs without one, before the plug-in's own idle time-out would
// end it. When the plug-in has ended it anyway, the first write fails whole,
// and the worker connects again and sends that request once more. While the
// effect is not running the requests wait (in order) and go when the pipe
// is back.
//
// The worker is a LatestJobWorker whose one job, "do what is due" (deliver
// the queue, retry after a pause, give the connection back, look whether
// the pipe is there), can run any number of times: posts that come while it
// runs merge into one more run, and the queue keeps every request.
//
// Threads: Post, Current and WaitIdle from any thread; Stop and the
// destructor from the owner. The queue and the status are written under
// State::lock by Post (queue) and the worker (both); the pipe client and
// writer are the worker's alone. A job left running past the stop keeps
// the State.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/latest_job_worker.h"
#include "base/thread_annotations.h"
#include "tools/pipe/pipe_client.h"
#include "tools/pipe/pipe_writer.h"

namespace belumira {

struct ScreenCommand {
  enum class Kind { Text, DeleteText, Clear, Attach, Detach, Picture };
  Kind kind = Kind::Text;
  std::string text;                                       // Text, DeleteText: UTF-8
  std::uint32_t handle = 0;                               // Attach
  std::uint32_t width = 0, height = 0;                    // Picture: 0 keeps its own size
  std::shared_ptr<const std::vector<std::uint8_t>> data;  // Picture: the file's bytes
  // Called on the worker once the pipe took the command whole.
  std::function<void()> delivered;
};

class ScreenDispatcher {
 public:
  struct Status {
    bool connected = false;   // the pipe was there at the last look
    std::size_t waiting = 0;  // requests not yet delivered
    std::uint64_t delivered = 0;
    std::string lastError;  // empty when the last delivery went well
  };
  using ClientFactory = std::function<std::unique_ptr<PipeClient>()>;
  using KeySource = std::function<bool(std::uint8_t*, std::size_t)>;

  // Below the plug-in's 10 s idle time-out, so it is we who end the
  // connection and free the plug-in's instance for other senders.
  static constexpr std::uint32_t kKeepMs = 5000;
  // The longest the destructor (and the web sender's shutdown) waits for
  // what is queued to go and the connection to close: one wait for a busy
  // pipe (2 s) and the writes after it, well inside the 5 s Windows gives a
  // console program that is closed. The pipe's writes have no time-out of
  // their own: one the plug-in does not take is left running.
  static constexpr std::uint32_t kStopWaitMs = 3000;

  // `retryMs`: how long the worker waits after the pipe was not there.
  ScreenDispatcher(ClientFactory makeClient, KeySource key, std::uint32_t retryMs = 1000);
  // Stops with kStopWaitMs.
  ~ScreenDispatcher();
  ScreenDispatcher(const ScreenDispatcher&) = delete;
  ScreenDispatcher& operator=(const ScreenDispatcher&) = delete;

  // Dropped once stopped.
  void Post(ScreenCommand c);
  Status Current() const;
  // Waits until nothing is waiting or `ms` passed; true when nothing is.
  bool WaitIdle(std::uint32_t ms);

  struct Stopped {
    std::size_t undelivered = 0;  // requests the pipe had not taken
    bool leftRunning = false;     // a write or close did not return in time
  };
  // Takes no more requests, delivers what is queued and closes the
  // connection until `deadline`, then lets go of the worker (a job still in
  // the pipe finishes alone). Once; a second call reports the first.
  Stopped Stop(std::chrono::steady_clock::time_point deadline);

 private:
  struct State;

  std::shared_ptr<State> m_state;
  LatestJobWorker m_worker;
  bool m_stopped = false;  // the owner's
  Stopped m_stopReport;    // the owner's
};

}  // namespace belumira
