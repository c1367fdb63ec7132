#pragma once
// The web sender's front door: accepts connections and reads each request
// whole, within HttpLimits, on one thread that never waits for a client
// (non-blocking sockets and poll), then hands the finished request to a
// pool of handler threads and writes their answer back. So a slow client
// (a head sent a byte at a time) costs a socket and a few KiB, never a
// thread, and a request too large is refused before its body is read.
//
// Over the caps on connections per client address and in all, the oldest
// connection that waits for its client makes room; a connection whose
// request is being handled is never dropped.
//
// A handler never waits: one with nothing to say yet (a page waiting for a
// change) parks its request, and the gate keeps the connection, without a
// thread, until WakeParked or the park's time is up; then the request goes
// to the handler again.
//
// Threads: Listen and Run on one thread (Run serves until Stop); Stop,
// WakeParked and Current from any thread, Stop also before Run (Run then
// returns at once). The handler runs on the pool's threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/thread_annotations.h"
#include "tools/web/http_limits.h"
#include "tools/web/request_reader.h"
#include "tools/web/socket_io.h"

namespace belumira {

class ConnectionGate {
 public:
  struct Peer {
    std::string remoteIp, localIp;
    int remotePort = 0, localPort = 0;
  };
  struct Answer {
    std::string bytes;   // the whole response
    bool close = false;  // end the connection after it
    // Above 0: no answer yet; the request is parked for at most this long
    // (counted from its first park).
    std::uint32_t parkMs = 0;
  };
  // `last`: the park's time is up and the handler must answer now.
  using Handler = std::function<Answer(const std::string& request, const Peer& peer, bool last)>;
  // Asked on the loop's thread once a head announces a body, before any of
  // it is read: an answer that needs no body (a missing token), sent at
  // once and the connection then closed; false to read the body.
  using HeadCheck = std::function<bool(const std::string& head, const Peer& peer, Answer& answer)>;
  struct Counts {
    std::uint64_t accepted = 0;
    std::uint64_t dropped = 0;  // made room for a newer one
    std::uint64_t refused = 0;  // no room at all
    std::uint64_t timedOut = 0;
    std::uint64_t rejected = 0;  // answered with an error before handling
    std::size_t open = 0;
    std::size_t parked = 0;  // requests parked now
  };

  ConnectionGate(const HttpLimits& limits, RequestReader::BodyCap cap, HeadCheck check, Handler handler);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // `port` 0 takes a free one and writes it back.
  net::ListenResult Listen(const std::string& host, int& port, std::string& error);
  // False when the loop could not go on (poll failed).
  bool Run();
  void Stop();
  // Every parked request goes to the handler again (which may park it once
  // more): something it waits for may have happened.
  void WakeParked();
  Counts Current() const;

 private:
  struct Connection;
  struct Done {
    std::uint64_t id;
    Answer answer;
    std::uint64_t wakes;  // m_wakes when the handler began
  };

  void Accept(std::int64_t now);
  bool MakeRoom(const std::string& address);
  void Drop(std::uint64_t id);
  void Read(Connection& c, std::int64_t now);
  // False when the connection went away.
  bool Take(Connection& c, const char* data, std::size_t n, std::int64_t now);
  void Refuse(Connection& c, int status, const std::string& reason, std::int64_t now);
  // Sends `response`, then reads and drops what the client still sends for
  // a while before closing, so it sees the answer rather than a reset.
  void Linger(Connection& c, std::string response, std::int64_t now);
  // Hands the request (kept in the connection) to a pool thread.
  void Dispatch(Connection& c, bool last = false);
  void WakeUp();
  void Park(Connection& c, std::uint32_t ms, std::int64_t now);
  void Write(Connection& c, std::int64_t now);
  void Finished(std::int64_t now);
  void Expire(std::int64_t now);
  int NextTimeoutMs(std::int64_t now) const;
  void Count(std::uint64_t Counts::*field);

  const HttpLimits m_limits;
  RequestReader::BodyCap m_cap;
  HeadCheck m_check;
  Handler m_handler;
  net::Waker m_waker;
  net::Socket m_listener = net::kNoSocket;
  std::atomic<bool> m_stop{false};
  std::atomic<std::uint64_t> m_wakes{0};  // WakeParked calls
  // Written by the Run thread; WakeParked wakes its loop only when one is
  // parked (a handler that looked before the wake is caught by m_wakes).
  std::atomic<std::size_t> m_parked{0};

  // The Run thread's own.
  std::map<std::uint64_t, std::unique_ptr<Connection>> m_connections;
  std::map<std::string, std::size_t> m_perAddress;
  std::uint64_t m_nextId = 1;
  std::size_t m_bigUploads = 0;
  std::uint64_t m_wakesSeen = 0;
  std::function<void(std::function<void()>)> m_enqueue;

  mutable Mutex m_lock;
  std::vector<Done> m_done TS_GUARDED_BY(m_lock);
  Counts m_counts TS_GUARDED_BY(m_lock);
};

}  // namespace belumira
