#pragma once
// The server end of the sender's pipe. It exists while the effect runs,
// serves up to kMaxSenders senders at once (each connection with its own key
// block and window offset), and turns every accepted pipe message into a
// record in one of the queues it inherits, in the order the messages arrive.
// The pipe carries data one way: the plug-in never answers.
//
// Threads: kMaxSenders server threads, each owning one pipe instance at a
// time. One of them at a time listens for the next sender (the listener);
// when a sender connects, the listener serves it and the next idle thread
// makes a new instance and listens. With every thread serving a sender there
// is no instance to connect to, so a further sender finds the pipe busy.
//
// Who writes what: the owner (the plug-in object's start, stop and release)
// starts and ends the threads (`threads`, m_tornDown); the server threads
// write the listener turn, the instance counts and `status`, and count
// themselves out of m_threadsRunning; the owner, letting go of threads that
// did not end in time, sets m_leftAlone, and from then on the last thread
// owns the channel.
//
// Locks: m_lock guards the listener turn, the count of open instances and
// of running threads, and pairs with m_wake for the sleeps and the waits of
// the constructor and Close. It is taken before the log's lock and a pipe's
// own, never while a queue lock or the picture room's lock is held.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/thread_annotations.h"
#include "channel/message_queue.h"
#include "channel/picture_room.h"
#include "channel/pipe_server.h"
#include "channel/wire_format.h"

namespace belumira {

class WireDecoder;

class IPCChannel : public MessageQueue {
 public:
  using PipeFactory = std::function<std::unique_ptr<PipeServer>()>;

  // Senders served at once: a sender that writes now and then (or trickles)
  // must not keep the others out, and each connection holds a thread and a
  // picture buffer.
  static constexpr int kMaxSenders = 4;
  // A connected sender that sends nothing for this long is disconnected, so
  // it cannot hold an instance against every other sender. A sender that
  // keeps its connection between messages reconnects.
  static constexpr int kIdleTimeoutMs = 10000;
  // A picture's data must keep up with this rate after a first second of
  // grace, or the connection ends: a trickling sender cannot hold a thread
  // and a picture buffer for ever (32 MiB at the floor: about 8.5 minutes).
  static constexpr std::uint32_t kPictureFloorBytesPerSecond = 64u * 1024u;
  static constexpr int kPictureGraceMs = 1000;
  // The pictures arriving on all connections together hold at most one
  // picture's worth; a header that does not fit waits this long for the
  // others to arrive, then its connection ends.
  static constexpr std::uint64_t kMaxArrivingPictureBytes = kMaxPictureBytesOnWire;
  static constexpr int kPictureRoomWaitMs = 10000;
  // While the queue a message went to is full, the connection reads on at
  // most one message this often (the frame loop drains a record a frame).
  static constexpr int kFullQueuePaceMs = 50;

  // The longest a stop or release waits for the server threads to end: a
  // thread still inside a read or a decode then finishes alone.
  static constexpr int kStopWaitMs = 1000;

  // Starts the server threads and waits until the first pipe instance is
  // made. If a thread or the pipe could not be made, the channel has logged
  // why and torn itself down: Running() is false, the queues stay empty, and
  // the owner should delete it. `makePipe` is called once per thread, here.
  IPCChannel(const PipeFactory& makePipe, GlobalMemory& pictureMemory, int idleTimeoutMs = kIdleTimeoutMs);
  // Stops the threads and waits for them: the stop cuts their waits for a
  // sender, for a message or in a sleep short. Close bounds that wait.
  ~IPCChannel() override;

  enum class Closed { kJoined, kLeftRunning };
  // Stops the threads, waits for them until `deadline` and deletes the
  // channel. Threads still running then are left to finish alone (logged):
  // they own the channel from then on, the last of them deletes it, and
  // `pinCode` (may be empty) keeps our code loaded for them.
  static Closed Close(std::unique_ptr<IPCChannel> channel, std::chrono::steady_clock::time_point deadline,
                      const std::function<void()>& pinCode);

  bool Running() const { return !m_tornDown && status.load() > 0; }
  // 0 constructed, 1, 2, ... pipe instances made, -1 stopped or failed.
  std::int32_t Status() const { return status.load(); }

  // For tests and diagnostics: the sleeps a full queue imposed, and the
  // most picture bytes ever arriving at once on all connections.
  std::uint64_t PacingNaps() const { return m_pacingNaps.load(); }
  std::uint64_t PeakArrivingPictureBytes() { return m_arriving.Peak(); }

 private:
  // A server thread's whole life: serves, then counts itself out.
  void ServerThread(int number) TS_EXCLUDES(m_lock);
  void ServeAsThread(int number);
  // Counts a thread out; true when it is the last of a channel let go of.
  bool ThreadEnded() TS_EXCLUDES(m_lock);
  // Logs the threads' end and stops them; false once done before.
  bool StopThreads();
  void Serve(PipeServer& pipe);
  void ServeConnection(PipeServer& pipe, WireDecoder& decoder);
  // Waits for room for the picture whose header came; false: the
  // connection ends (logged).
  bool WaitForPictureRoom(WireDecoder& decoder);
  // The picture's data keeps up with the floor; false: too slow (logged).
  bool PictureKeepsUp(const WireDecoder& decoder, std::chrono::steady_clock::time_point started) const;
  void EndListening() TS_EXCLUDES(m_lock);
  void TearDown();
  void SetStopped() TS_EXCLUDES(m_lock);
  // Sleeps `ms`, or less when a stop comes.
  void Nap(int ms) TS_EXCLUDES(m_lock);

  std::vector<std::unique_ptr<PipeServer>> m_pipes;  // one per thread; made before the threads start
  const int m_idleTimeoutMs;
  std::atomic<std::int32_t> status{0};
  std::vector<std::thread> threads;  // thread number k serves m_pipes[k]; the owner's
  bool m_tornDown = false;
  Mutex m_lock;
  std::condition_variable m_wake;
  bool m_listening TS_GUARDED_BY(m_lock) = false;  // a thread has an instance waiting for a sender
  int m_openInstances TS_GUARDED_BY(m_lock) = 0;
  int m_instancesMade TS_GUARDED_BY(m_lock) = 0;
  int m_threadsRunning TS_GUARDED_BY(m_lock) = 0;
  bool m_leftAlone TS_GUARDED_BY(m_lock) = false;  // Close let go: the last thread deletes the channel
  PictureRoom m_arriving{kMaxArrivingPictureBytes};
  std::atomic<std::uint64_t> m_pacingNaps{0};
};

}  // namespace belumira
