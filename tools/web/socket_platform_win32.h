#pragma once
// Winsock under the names socket_io.cpp uses (see socket_platform.h).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace belumira::net::sys {

using Native = SOCKET;
using Length = int;
using PollFd = WSAPOLLFD;
constexpr Native kInvalid = INVALID_SOCKET;
constexpr short kPollRead = POLLRDNORM;
constexpr short kPollWrite = POLLWRNORM;
constexpr int kShutdownSend = SD_SEND;

inline bool Start() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
inline int LastError() { return WSAGetLastError(); }
inline bool WouldBlock(int e) { return e == WSAEWOULDBLOCK; }
inline bool Interrupted(int) { return false; }
inline bool PortInUse(int e) { return e == WSAEADDRINUSE || e == WSAEACCES; }
inline std::string ErrorText(int code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = text != nullptr ? text : "";
  if (text != nullptr) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  return (s.empty() ? "socket error" : s) + " (" + std::to_string(code) + ")";
}
inline std::string AddressError(int) { return ErrorText(WSAGetLastError()); }

inline void NonBlocking(Native s) {
  u_long yes = 1;
  ioctlsocket(s, FIONBIO, &yes);
}
// Not inherited by programs we start.
inline Native Open(int family, int type, int protocol) {
  return WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}
// Exclusive: no other program can bind the port beside us (with
// SO_REUSEADDR, which Windows would let steal it). Windows does not keep a
// closed listener's port for its old connections, so a restart binds again
// at once.
inline void HoldPort(Native s) {
  BOOL yes = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}
inline void NoDelay(Native s) {
  BOOL yes = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
}
inline long Recv(Native s, char* buffer, std::size_t n) { return ::recv(s, buffer, static_cast<int>(n), 0); }
inline long Send(Native s, const char* data, std::size_t n) { return ::send(s, data, static_cast<int>(n), 0); }
inline int PollAll(PollFd* fds, std::size_t n, int timeoutMs) {
  return WSAPoll(fds, static_cast<ULONG>(n), timeoutMs) == SOCKET_ERROR ? -1 : 0;
}
inline const char* AddressText(int family, const void* address, char* out, Length size) {
  return inet_ntop(family, const_cast<void*>(address), out, static_cast<std::size_t>(size));
}
inline void CloseNative(Native s) { closesocket(s); }

}  // namespace belumira::net::sys
