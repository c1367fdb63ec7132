#pragma once
// The server end of the sender's pipe. It exists while the effect runs, owns
// one server thread, and turns every accepted pipe message into a record in
// one of the queues it inherits. The pipe carries data one way: the plug-in
// never answers.
//
// Locks: m_wakeLock only pairs with m_wake for the thread's sleeps and the
// constructor's wait; it is never held while a queue lock is taken.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "channel/message_queue.h"
#include "channel/pipe_server.h"

namespace belumira {

class WireDecoder;

class IPCChannel : public MessageQueue {
 public:
  // A connected sender that sends nothing for this long is disconnected, so
  // it cannot hold the one pipe instance against every other sender. A
  // sender that keeps its connection between messages reconnects.
  static constexpr int kIdleTimeoutMs = 10000;

  // Starts the server thread and waits until it has created the first pipe
  // instance. If the thread or the pipe could not be made, the channel has
  // logged why and torn itself down: Running() is false, the queues stay
  // empty, and the owner should delete it.
  IPCChannel(std::unique_ptr<PipeServer> pipe, GlobalMemory& pictureMemory, int idleTimeoutMs = kIdleTimeoutMs);
  // Stops the thread and waits for it: the stop cuts its wait for a sender,
  // for a message or in a sleep short.
  ~IPCChannel() override;

  bool Running() const { return !m_tornDown && status.load() > 0; }
  // 0 constructed, 1, 2, ... pipe instances made, -1 stopped or failed.
  std::int32_t Status() const { return status.load(); }

 private:
  void ServerThread();
  void Serve();
  void ServeConnection(WireDecoder& decoder);
  void TearDown();
  void SetStopped();
  // Sleeps `ms`, or less when a stop comes.
  void Nap(int ms);

  std::unique_ptr<PipeServer> m_pipe;
  const int m_idleTimeoutMs;
  std::atomic<std::int32_t> status{0};
  std::vector<std::thread> threads;  // thread number 0: the server thread
  bool m_tornDown = false;
  int m_instances = 0;  // the thread's own count of pipe instances made
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
};

}  // namespace belumira
