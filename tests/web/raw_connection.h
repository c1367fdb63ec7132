#pragma once
// A client socket on 127.0.0.1 that sends exactly the bytes a test gives
// it: for requests no HTTP library would send (a head a byte at a time,
// bodies that never end, 25,000 header lines).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace webtest {

class RawConnection {
 public:
  RawConnection() = default;
  // `from`: the local address to connect from (all of 127/8 is loopback).
  RawConnection(int port, const char* from = "127.0.0.1") { Connect(port, from); }
  ~RawConnection() { Close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection(RawConnection&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }

  bool Connect(int port, const char* from = "127.0.0.1") {
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Close();
    return m_fd >= 0;
  }
  bool Open() const { return m_fd >= 0; }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  // False once the server has closed (or reset) the connection.
  bool Send(const std::string& bytes) {
    std::size_t at = 0;
    while (m_fd >= 0 && at < bytes.size()) {
      const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return m_fd >= 0;
  }
  // What the server sent until it closed or `waitMs` passed without a byte.
  std::string Receive(int waitMs) {
    std::string out;
    char buf[4096];
    while (m_fd >= 0) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) break;
      const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      if (n <= 0) {
        m_closedByServer = true;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
      if (Complete(out)) break;
    }
    return out;
  }
  // The status of the next answer, or -1 when none came within `waitMs`.
  int Status(int waitMs = 10000) {
    const std::string r = Receive(waitMs);
    int status = -1;
    if (r.size() > 12) std::sscanf(r.c_str(), "HTTP/1.%*d %d", &status);
    return status;
  }
  // True when the server closes within `waitMs` (any answer read first).
  bool ClosedByServer(int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!m_closedByServer && m_fd >= 0 && std::chrono::steady_clock::now() < until) Receive(100);
    return m_closedByServer;
  }

 private:
  // A whole response: its head and as many body bytes as it announces.
  static bool Complete(const std::string& r) {
    const std::size_t end = r.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    if (r.compare(9, 1, "1") == 0) return true;  // an interim answer, on its own
    const std::size_t cl = r.find("Content-Length: ");
    if (cl == std::string::npos || cl > end) return true;
    return r.size() >= end + 4 + std::stoul(r.substr(cl + 16));
  }

  int m_fd = -1;
  bool m_closedByServer = false;
};

}  // namespace webtest
