#pragma once
// The few socket calls the web sender's connection gate makes, one file per
// platform (Winsock, POSIX): a listening socket that a restart can take
// again, non-blocking reads and writes, poll, and a waker that ends a poll
// from another thread.
//
// Threads: a socket is used by one thread at a time; Waker::Wake from any.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace belumira::net {

using Socket = std::uintptr_t;
extern const Socket kNoSocket;

// Starts the platform's socket library once; false when it cannot.
bool Startup();

enum class ListenResult { Listening, InUse, Failed };
// Binds `host`:`port` (0: any free port, written back) and listens. The
// port is ours alone while we hold it (another program cannot bind it too)
// and free again as soon as we close it, even with old connections still
// winding down. `error` says why on failure.
ListenResult Listen(const std::string& host, int& port, int backlog, Socket& out, std::string& error);

// A connection taken from `listener`, non-blocking and with Nagle off, or
// kNoSocket when none is waiting.
Socket Accept(Socket listener, std::string& remoteIp, int& remotePort, std::string& localIp, int& localPort);

// Bytes read (> 0); 0 when the peer closed; -1 when nothing is there yet;
// -2 on an error.
long Receive(Socket s, char* buffer, std::size_t n);
// Bytes written (>= 0, 0 when the buffer is full); -2 on an error.
long SendSome(Socket s, const char* data, std::size_t n);
void ShutdownSend(Socket s);
void Close(Socket s);

struct PollEntry {
  Socket socket = kNoSocket;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;  // also set on a hang-up or an error
  bool writable = false;
};
// Waits up to `timeoutMs` for one of `entries`; false on an error.
bool Poll(std::vector<PollEntry>& entries, int timeoutMs);

// A loopback datagram socket that sends to itself: a poll that includes it
// returns when another thread calls Wake.
class Waker {
 public:
  Waker() = default;
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  bool Open();
  void Wake();
  void Drain();
  Socket Handle() const { return m_socket; }

 private:
  Socket m_socket = kNoSocket;
};

}  // namespace belumira::net
