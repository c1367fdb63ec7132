// The gate's socket steps, once for both platforms; socket_platform.h
// gives each platform's calls the same names.
#include "tools/web/socket_io.h"

#include "tools/web/socket_platform.h"

namespace belumira::net {

// The platform's invalid handle in the portable type, so callers can compare against it without
// the platform's headers.
const Socket kNoSocket = static_cast<Socket>(sys::kInvalid);

namespace {

sys::Native N(Socket s) { return static_cast<sys::Native>(s); }

// Takes the family from the storage itself. For a family other than IPv4 or IPv6, `ip` becomes
// empty and `port` keeps its value.
void Address(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    sys::AddressText(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    sys::AddressText(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

void LocalAddress(sys::Native s, std::string& ip, int& port) {
  sockaddr_storage local{};
  sys::Length len = sizeof local;
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
  Address(local, ip, port);
}

}  // namespace

bool Startup() { return sys::Start(); }

ListenResult Listen(const std::string& host, int& port, int backlog, Socket& out, std::string& error) {
  if (!Startup()) {
    error = "the socket library does not start";
    return ListenResult::Failed;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The host has to be a numeric address, so no name lookup can block here. An empty host is
  // passed as null, which with AI_PASSIVE means the wildcard address.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list); rc != 0) {
    error = "not an address: " + sys::AddressError(rc);
    return ListenResult::Failed;
  }
  ListenResult result = ListenResult::Failed;
  // Stands only when no socket could be opened for a listed address; a failed bind or listen
  // replaces it.
  error = "no address to listen on";
  // The first address that binds and listens ends the loop. If none does, the caller gets the
  // result and error of the last bind or listen that failed.
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    const sys::Native s = sys::Open(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == sys::kInvalid) continue;
    // Has to come before bind, which is where the rules for sharing a port take effect.
    sys::HoldPort(s);
    if (::bind(s, a->ai_addr, static_cast<sys::Length>(a->ai_addrlen)) != 0 || ::listen(s, backlog) != 0) {
      // Read before CloseNative, which may overwrite the last error.
      const int code = sys::LastError();
      result = sys::PortInUse(code) ? ListenResult::InUse : ListenResult::Failed;
      error = sys::ErrorText(code);
      sys::CloseNative(s);
      continue;
    }
    sys::NonBlocking(s);
    std::string ip;
    // Reads the bound port back, so a request for port 0 returns the number the system chose.
    LocalAddress(s, ip, port);
    out = static_cast<Socket>(s);
    result = ListenResult::Listening;
    error.clear();
    break;
  }
  freeaddrinfo(list);
  return result;
}

Socket Accept(Socket listener, std::string& remoteIp, int& remotePort, std::string& localIp, int& localPort) {
  sockaddr_storage peer{};
  sys::Length len = sizeof peer;
  const sys::Native s = ::accept(N(listener), reinterpret_cast<sockaddr*>(&peer), &len);
  if (s == sys::kInvalid) return kNoSocket;
  sys::NonBlocking(s);
  sys::NoDelay(s);
  Address(peer, remoteIp, remotePort);
  LocalAddress(s, localIp, localPort);
  return static_cast<Socket>(s);
}

long Receive(Socket s, char* buffer, std::size_t n) {
  for (;;) {
    const long r = sys::Recv(N(s), buffer, n);
    // Zero passes through as the peer's orderly close, which is why "nothing there yet" needs its
    // own value, -1.
    if (r >= 0) return r;
    const int e = sys::LastError();
    if (sys::Interrupted(e)) continue;
    return sys::WouldBlock(e) ? -1 : -2;
  }
}

long SendSome(Socket s, const char* data, std::size_t n) {
  for (;;) {
    const long r = sys::Send(N(s), data, n);
    if (r >= 0) return r;
    const int e = sys::LastError();
    if (sys::Interrupted(e)) continue;
    // A full send buffer is reported as 0 bytes taken, so the caller keeps its data and can wait
    // for `writable`.
    return sys::WouldBlock(e) ? 0 : -2;
  }
}

void ShutdownSend(Socket s) { ::shutdown(N(s), sys::kShutdownSend); }

void Close(Socket s) {
  // Lets a Waker that was never opened be destroyed without closing anything.
  if (s != kNoSocket) sys::CloseNative(N(s));
}

bool Poll(std::vector<PollEntry>& entries, int timeoutMs) {
  std::vector<sys::PollFd> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = N(entries[i].socket);
    fds[i].events =
        static_cast<short>((entries[i].wantRead ? sys::kPollRead : 0) | (entries[i].wantWrite ? sys::kPollWrite : 0));
  }
  int rc;
  // An interruption is not passed on as a failure; the wait is simply started again.
  do rc = sys::PollAll(fds.data(), fds.size(), timeoutMs);
  while (rc < 0 && sys::Interrupted(sys::LastError()));
  if (rc < 0) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const short r = fds[i].revents;
    // A hang-up or error counts as readable, so the caller goes on to Receive and learns there
    // what happened. Without this, an entry with neither flag set would end the poll unexplained.
    entries[i].readable = (r & (sys::kPollRead | POLLHUP | POLLERR | POLLNVAL)) != 0;
    entries[i].writable = (r & (sys::kPollWrite | POLLERR | POLLHUP)) != 0;
  }
  return true;
}

Waker::~Waker() { Close(m_socket); }

bool Waker::Open() {
  if (!Startup()) return false;
  const sys::Native s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s == sys::kInvalid) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sys::Length len = sizeof a;
  // The order matters: bind with port 0 picks a free port, getsockname writes it into `a`, and
  // connect then aims the socket at itself. Once connected, it also takes datagrams only from that
  // address.
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    sys::CloseNative(s);
    return false;
  }
  // Needed by Drain, whose loop ends when a read finds nothing; a blocking socket would hang
  // there.
  sys::NonBlocking(s);
  m_socket = static_cast<Socket>(s);
  return true;
}

// The result can be ignored when the buffer is full: the bytes already waiting make the socket
// readable, so the poll wakes anyway.
void Waker::Wake() {
  const char b = 1;
  sys::Send(N(m_socket), &b, 1);
}

// Takes in all the wake-ups that have piled up. While a byte stays unread, a poll that watches
// this socket for reading returns at once.
void Waker::Drain() {
  char buf[64];
  while (sys::Recv(N(m_socket), buf, sizeof buf) > 0) {
  }
}

}  // namespace belumira::net
