/*
 * Implements the portable socket calls on Winsock, carrying a SOCKET in the Socket type. Listen
 * and Waker::Open start the library first; the other calls work on sockets that those two or
 * Accept handed out, so they rely on it having been started. Errors are read with WSAGetLastError,
 * not errno, and are reduced to the return values the callers share across platforms. Sockets are
 * made non-blocking before they are handed out, and Poll tells when to use them.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "tools/web/socket_io.h"

namespace belumira::net {

// INVALID_SOCKET in the portable type, so a Socket can be tested without including Winsock's
// headers.
const Socket kNoSocket = static_cast<Socket>(INVALID_SOCKET);

namespace {

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

void NonBlocking(SOCKET s) {
  u_long yes = 1;
  ioctlsocket(s, FIONBIO, &yes);
}

// Handles IPv4 and IPv6; for another family `ip` ends up empty and `port` is not written.
void Address(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, const_cast<in_addr*>(&in->sin_addr), text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, const_cast<in6_addr*>(&in->sin6_addr), text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

std::string ErrorText(int code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so it has to be freed with LocalFree. IGNORE_INSERTS leaves placeholders in the
  // message as they are, since no arguments are passed for them.
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = text != nullptr ? text : "";
  if (text != nullptr) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  // The closing line break and full stop are gone by now, so the code can follow on the same line.
  // A code without a system message, say 12345, reads "socket error (12345)".
  return (s.empty() ? "socket error" : s) + " (" + std::to_string(code) + ")";
}

}  // namespace

bool Startup() {
  // A local static is initialised once, even when several threads arrive together, and later calls
  // get the stored result. A failed start is therefore remembered and not tried again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

ListenResult Listen(const std::string& host, int& port, int backlog, Socket& out, std::string& error) {
  if (!Startup()) {
    error = "the socket library does not start";
    return ListenResult::Failed;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only numeric addresses are accepted, which avoids a name lookup. With AI_PASSIVE, a null host
  // stands for the wildcard address.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list) != 0) {
    // On Windows getaddrinfo also sets the Winsock error, so ErrorText can describe it like the
    // others.
    error = "not an address: " + ErrorText(WSAGetLastError());
    return ListenResult::Failed;
  }
  ListenResult result = ListenResult::Failed;
  error = "no address to listen on";
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    // The flag keeps child processes from inheriting the handle, which could hold the port after
    // this process closes it.
    const SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) continue;
    // Exclusive: no other program can bind the port beside us (with
    // SO_REUSEADDR, which Windows would let steal it). Windows does not
    // keep a closed listener's port for its old connections, so a restart
    // binds again at once.
    BOOL yes = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (::bind(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 || ::listen(s, backlog) != 0) {
      // Saved at once, because the calls that follow, closesocket among them, may change the last
      // error.
      const int code = WSAGetLastError();
      // Windows can answer WSAEACCES instead of WSAEADDRINUSE when another socket holds the port
      // exclusively, so both count as in use.
      result = (code == WSAEADDRINUSE || code == WSAEACCES) ? ListenResult::InUse : ListenResult::Failed;
      error = ErrorText(code);
      closesocket(s);
      continue;
    }
    NonBlocking(s);
    sockaddr_storage bound{};
    int len = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
    std::string ip;
    // Gives the caller the real port after a request for port 0.
    Address(bound, ip, port);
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
  int len = sizeof peer;
  const SOCKET s = ::accept(S(listener), reinterpret_cast<sockaddr*>(&peer), &len);
  if (s == INVALID_SOCKET) return kNoSocket;
  NonBlocking(s);
  BOOL yes = TRUE;
  // Turns Nagle's algorithm off, so small writes go out without waiting for earlier data to be
  // acknowledged.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  Address(peer, remoteIp, remotePort);
  sockaddr_storage local{};
  // Reset to the full size, since accept stored the peer address's length in it.
  len = sizeof local;
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
  Address(local, localIp, localPort);
  return static_cast<Socket>(s);
}

long Receive(Socket s, char* buffer, std::size_t n) {
  const int r = ::recv(S(s), buffer, static_cast<int>(n), 0);
  if (r >= 0) return r;
  // Separates "try again after a poll" (-1) from a broken connection (-2); a return of 0 above
  // already means the peer closed.
  return WSAGetLastError() == WSAEWOULDBLOCK ? -1 : -2;
}

long SendSome(Socket s, const char* data, std::size_t n) {
  const int r = ::send(S(s), data, static_cast<int>(n), 0);
  if (r >= 0) return r;
  // Winsock takes nothing when it would block, so 0 tells the caller to keep all its bytes and
  // offer them again.
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -2;
}

void ShutdownSend(Socket s) { ::shutdown(S(s), SD_SEND); }

void Close(Socket s) {
  if (s != kNoSocket) closesocket(S(s));
}

bool Poll(std::vector<PollEntry>& entries, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = S(entries[i].socket);
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLRDNORM : 0) | (entries[i].wantWrite ? POLLWRNORM : 0));
  }
  if (WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs) == SOCKET_ERROR) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const short r = fds[i].revents;
    // Failure states are folded into `readable`, so a caller that only checks that flag still
    // reaches Receive and sees the close or error.
    entries[i].readable = (r & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL)) != 0;
    entries[i].writable = (r & (POLLWRNORM | POLLERR | POLLHUP)) != 0;
  }
  return true;
}

Waker::~Waker() { Close(m_socket); }

bool Waker::Open() {
  if (!Startup()) return false;
  const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  // Binds to a free loopback port, learns its number, then connects the socket to that same
  // address, so what Wake sends arrives back on it.
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closesocket(s);
    return false;
  }
  // Drain reads until a call fails, so on a blocking socket it would wait for the next wake-up.
  NonBlocking(s);
  m_socket = static_cast<Socket>(s);
  return true;
}

void Waker::Wake() {
  const char b = 1;
  ::send(S(m_socket), &b, 1, 0);
}

// Empties the socket in one go, so many calls to Wake cost the polling thread one round.
void Waker::Drain() {
  char buf[64];
  while (::recv(S(m_socket), buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace belumira::net
