/*
 * Implements the portable socket calls on POSIX descriptors, carrying each descriptor in the wider
 * Socket type. Listen produces a non-blocking listener, Accept takes non-blocking connections from
 * it, and Poll tells the caller when Receive or SendSome is worth calling. Calls that a signal
 * interrupts are retried in those last three, so EINTR does not reach the caller from them. A
 * Waker's socket can sit among the polled entries, which lets another thread end the wait. Apart
 * from that socket, no state is kept here.
 */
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

#include "tools/web/socket_io.h"

namespace belumira::net {

const Socket kNoSocket = static_cast<Socket>(-1);

namespace {

int Fd(Socket s) { return static_cast<int>(s); }

// The status flags are read first so that O_NONBLOCK is added to them instead of replacing them.
// FD_CLOEXEC keeps the descriptor out of programs started with exec, which could otherwise hold
// the port or connection open.
void NonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// `text` starts zeroed, so an address of another family gives an empty `ip`; `port` is then left
// alone.
void Address(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

}  // namespace

bool Startup() { return true; }

ListenResult Listen(const std::string& host, int& port, int backlog, Socket& out, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    // getaddrinfo returns its own error codes, which gai_strerror reads; strerror is for errno
    // values.
    error = std::string("not an address: ") + gai_strerror(rc);
    return ListenResult::Failed;
  }
  ListenResult result = ListenResult::Failed;
  error = "no address to listen on";
  // Addresses are tried in the order getaddrinfo gave them, and the first that both binds and
  // listens is used.
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    // Linux: lets a restart bind while connections of the process before
    // are in TIME_WAIT; another live listener still gets EADDRINUSE.
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
      // errno is used before close, which may change it.
      result = errno == EADDRINUSE ? ListenResult::InUse : ListenResult::Failed;
      error = std::strerror(errno);
      ::close(fd);
      continue;
    }
    NonBlocking(fd);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    std::string ip;
    // Replaces the requested port with the bound one: 0 goes in, and the port the system picked
    // comes out.
    Address(bound, ip, port);
    out = static_cast<Socket>(fd);
    result = ListenResult::Listening;
    error.clear();
    break;
  }
  freeaddrinfo(list);
  return result;
}

Socket Accept(Socket listener, std::string& remoteIp, int& remotePort, std::string& localIp, int& localPort) {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  const int fd = ::accept(Fd(listener), reinterpret_cast<sockaddr*>(&peer), &len);
  // An empty queue and a failed accept look the same to the caller: both give kNoSocket and leave
  // the address outputs untouched.
  if (fd < 0) return kNoSocket;
  NonBlocking(fd);
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  Address(peer, remoteIp, remotePort);
  sockaddr_storage local{};
  // accept wrote the peer address's size into `len`, so it is set back to the full buffer before
  // its second use.
  len = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  Address(local, localIp, localPort);
  return static_cast<Socket>(fd);
}

long Receive(Socket s, char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t r = ::recv(Fd(s), buffer, n, 0);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    // Both names are tested because POSIX allows them to be different values.
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : -2;
  }
}

long SendSome(Socket s, const char* data, std::size_t n) {
  for (;;) {
    // Without MSG_NOSIGNAL, a write to a connection the peer has closed raises SIGPIPE, which by
    // default ends the process; with it, the call fails with EPIPE and -2 is returned.
    const ssize_t r = ::send(Fd(s), data, n, MSG_NOSIGNAL);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -2;
  }
}

// Ends only our sending side; data from the peer can still be read until Close.
void ShutdownSend(Socket s) { ::shutdown(Fd(s), SHUT_WR); }

void Close(Socket s) {
  if (s != kNoSocket) ::close(Fd(s));
}

bool Poll(std::vector<PollEntry>& entries, int timeoutMs) {
  std::vector<pollfd> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = Fd(entries[i].socket);
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
  }
  int rc;
  do rc = ::poll(fds.data(), fds.size(), timeoutMs);
  while (rc < 0 && errno == EINTR);
  if (rc < 0) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const short r = fds[i].revents;
    // poll reports POLLHUP, POLLERR and POLLNVAL even when they were not asked for, so an entry
    // can come back readable with `wantRead` false.
    entries[i].readable = (r & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    entries[i].writable = (r & (POLLOUT | POLLERR | POLLHUP)) != 0;
  }
  return true;
}

Waker::~Waker() { Close(m_socket); }

bool Waker::Open() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // `a` goes in with port 0 and comes back from getsockname with the real one, which connect then
  // uses as the destination. That is why Wake can send without an address.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return false;
  }
  NonBlocking(fd);
  m_socket = static_cast<Socket>(fd);
  return true;
}

void Waker::Wake() {
  const char b = 1;
  ::send(Fd(m_socket), &b, 1, MSG_NOSIGNAL);
}

// Each Wake is a datagram of one byte and each recv takes one datagram, so the loop runs once per
// pending wake-up and stops at EAGAIN.
void Waker::Drain() {
  char buf[64];
  while (::recv(Fd(m_socket), buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace belumira::net
