/*
 * Runs cpp-httplib's request processing over strings in place of a socket. Handle wraps the
 * request in a MemoryStream, from which the library reads and through which it appends its
 * response to the answer. A handler reaches the Handle call it runs under through a thread-local
 * pointer, where ParkThisRequest leaves the waiting time. AnswerFromHead does the same with a head
 * alone and discards the outcome if the library tried to read further.
 */
#include "tools/web/routed_server.h"

#include <algorithm>
#include <cstring>

namespace belumira {

namespace {

class MemoryStream : public httplib::Stream {
 public:
  // `headOnly`: a read past `in` fails and is noted.
  MemoryStream(const std::string& in, const ConnectionGate::Peer& peer, std::string& out, bool headOnly = false)
      : m_in(in), m_peer(peer), m_out(out), m_headOnly(headOnly) {}
  bool ReadPastEnd() const { return m_readPastEnd; }
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    // With a whole request, a read at the end gives 0, the end of the stream. With a head alone it
    // is an error, and the flag tells AnswerFromHead that the body was wanted.
    if (m_headOnly && m_at == m_in.size() && size > 0) {
      m_readPastEnd = true;
      return -1;
    }
    const std::size_t n = std::min(size, m_in.size() - m_at);
    std::memcpy(ptr, m_in.data() + m_at, n);
    m_at += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    m_out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = m_peer.remoteIp;
    port = m_peer.remotePort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = m_peer.localIp;
    port = m_peer.localPort;
  }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  // The request, the peer and the output are references, so they must outlive the stream.
  const std::string& m_in;
  std::size_t m_at = 0;
  const ConnectionGate::Peer& m_peer;
  std::string& m_out;
  const bool m_headOnly;
  bool m_readPastEnd = false;
};

bool SaysClose(const std::string& response) {
  const std::size_t end = response.find("\r\n\r\n");
  const std::string head = response.substr(0, end);
  // Cutting at the blank line also removes the last header's line end, so a closing header in last
  // place needs the second test; 19 is the length of its text with the leading CRLF.
  return head.find("\r\nConnection: close\r\n") != std::string::npos ||
         (head.size() >= 19 && head.compare(head.size() - 19, 19, "\r\nConnection: close") == 0);
}

// The request Handle is routing on this thread.
struct Routing {
  bool last = false;
  std::uint32_t parkMs = 0;
};
thread_local Routing* t_routing = nullptr;

}  // namespace

bool RoutedServer::ParkThisRequest(std::uint32_t ms) {
  // Refused outside Handle, and so during AnswerFromHead too. A time of 0 is refused because
  // parkMs uses 0 for "not parked".
  if (t_routing == nullptr || t_routing->last || ms == 0) return false;
  t_routing->parkMs = ms;
  return true;
}

RoutedServer::RoutedServer() {
  // Only what the Keep-Alive header tells clients: the gate keeps an idle
  // connection 5 s and serves any number of requests on it.
  set_keep_alive_timeout(5);
  set_keep_alive_max_count(1000);
}

ConnectionGate::Answer RoutedServer::Handle(const std::string& request, const ConnectionGate::Peer& peer, bool last) {
  ConnectionGate::Answer a;
  MemoryStream stream(request, peer, a.bytes);
  bool closed = false;
  Routing routing;
  routing.last = last;
  t_routing = &routing;
  const bool ok = process_request(stream, false, closed, nullptr);
  t_routing = nullptr;
  // Whatever the library wrote for a parked request is dropped; the fresh answer carries only the
  // waiting time.
  if (routing.parkMs > 0) {
    ConnectionGate::Answer later;
    later.parkMs = routing.parkMs;
    return later;
  }
  a.close = !ok || closed || SaysClose(a.bytes);
  return a;
}

}  // namespace belumira

namespace belumira {

bool RoutedServer::AnswerFromHead(const std::string& head, const ConnectionGate::Peer& peer,
                                  ConnectionGate::Answer& answer) {
  std::string out;
  MemoryStream stream(head, peer, out, true);
  bool closed = false;
  process_request(stream, true, closed, nullptr);
  if (stream.ReadPastEnd() || out.empty()) return false;
  answer.bytes = std::move(out);
  // The body has not been read, so the connection cannot go on to another request.
  answer.close = true;
  return true;
}

}  // namespace belumira
