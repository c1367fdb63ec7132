#pragma once
// Carries the operator's requests to the plug-in: a worker thread takes
// everything queued and sends it in order over one pipe connection, which
// it keeps while requests flow (a fresh key block only when it connects)
// and closes after kKeepMs without one, before the plug-in's own idle
// time-out would end it. When the plug-in has ended it anyway, the first
// write fails whole, and the worker connects again and sends that request
// once more. While the effect is not running the requests wait (in order)
// and go when the pipe is back.
//
// Threads: Post and Status from any thread (under m_lock); the worker alone
// uses the pipe client and writer.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

  // `retryMs`: how long the worker waits after the pipe was not there.
  ScreenDispatcher(ClientFactory makeClient, KeySource key, std::uint32_t retryMs = 1000);
  ~ScreenDispatcher();
  ScreenDispatcher(const ScreenDispatcher&) = delete;
  ScreenDispatcher& operator=(const ScreenDispatcher&) = delete;

  void Post(ScreenCommand c);
  Status Current() const;
  // Waits until nothing is waiting or `ms` passed; true when nothing is.
  bool WaitIdle(std::uint32_t ms);

 private:
  void Run();
  // Delivers the front of m_queue over one connection; returns how many of
  // them went out, and sets `error` when not all did.
  std::size_t Deliver(const std::vector<ScreenCommand>& batch, std::string& error, bool& present);
  // Opens the pipe and sends the key block; false with `error` set.
  bool Connect(std::string& error, bool& present);
  bool Send(const ScreenCommand& c);
  // Flushes and closes the kept connection, if any.
  void Disconnect();

  ClientFactory m_makeClient;
  KeySource m_key;
  std::uint32_t m_retryMs;

  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<ScreenCommand> m_queue;  // m_lock
  Status m_status;                    // m_lock
  bool m_busy = false;                // m_lock: a batch is on its way
  bool m_stop = false;                // m_lock
  // The worker's own: the kept connection.
  std::unique_ptr<PipeClient> m_pipe;
  std::unique_ptr<PipeWriter> m_writer;
  std::thread m_worker;
};

}  // namespace belumira
