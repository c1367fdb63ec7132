#pragma once
// POSIX sockets under the names socket_io.cpp uses (see socket_platform.h).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace belumira::net::sys {

using Native = int;
using Length = socklen_t;
using PollFd = pollfd;
constexpr Native kInvalid = -1;
constexpr short kPollRead = POLLIN;
constexpr short kPollWrite = POLLOUT;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer is an error, not a signal
constexpr int kShutdownSend = SHUT_WR;

inline bool Start() { return true; }
inline int LastError() { return errno; }
inline bool WouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }
inline bool Interrupted(int e) { return e == EINTR; }
inline bool PortInUse(int e) { return e == EADDRINUSE; }
inline std::string ErrorText(int e) { return std::strerror(e); }
inline std::string AddressError(int rc) { return gai_strerror(rc); }

inline void NonBlocking(Native s) {
  fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
  fcntl(s, F_SETFD, FD_CLOEXEC);
}
inline Native Open(int family, int type, int protocol) { return ::socket(family, type, protocol); }
// Lets a restart bind while connections of the process before are in
// TIME_WAIT; another live listener still gets EADDRINUSE.
inline void HoldPort(Native s) {
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}
inline void NoDelay(Native s) {
  int yes = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}
inline long Recv(Native s, char* buffer, std::size_t n) { return static_cast<long>(::recv(s, buffer, n, 0)); }
inline long Send(Native s, const char* data, std::size_t n) {
  return static_cast<long>(::send(s, data, n, kSendFlags));
}
inline int PollAll(PollFd* fds, std::size_t n, int timeoutMs) { return ::poll(fds, n, timeoutMs); }
inline const char* AddressText(int family, const void* address, char* out, Length size) {
  return inet_ntop(family, address, out, size);
}
inline void CloseNative(Native s) { ::close(s); }

}  // namespace belumira::net::sys
