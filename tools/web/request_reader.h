#pragma once
// Reads one HTTP/1.x request from the bytes a connection delivers, within
// the caps of HttpLimits, before anything is buffered past them: the head
// line by line (line length, line count, head bytes), then the body by its
// Content-Length or its chunks, against the cap the head earns. A finished
// request comes out as plain bytes with a Content-Length and no chunking,
// for the HTTP library to route.
//
// Threads: one reader per connection, used by the connection's thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/web/http_limits.h"

namespace belumira {

struct RequestHead {
  std::string method;
  std::string target;   // as sent: path and query
  std::string version;  // "HTTP/1.0" or "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;

  // The first value of `name` (any case), or empty.
  std::string Header(const std::string& name) const;
  bool Has(const std::string& name) const;
  std::string Path() const { return target.substr(0, target.find('?')); }
};

class RequestReader {
 public:
  enum class State { Head, Body, Done, Failed };
  // The largest body the request may bring, decided from its head.
  using BodyCap = std::function<std::size_t(const RequestHead&)>;

  RequestReader(const HttpLimits& limits, BodyCap cap);

  // Takes bytes up to the end of the request and returns how many it took;
  // the rest belongs to the next request.
  std::size_t Feed(const char* data, std::size_t n);

  State Current() const { return m_state; }
  bool Started() const { return m_started; }
  // The head is in and the client waits for "100 Continue" to send a body.
  bool WantsContinue() const { return m_wantsContinue; }
  void ContinueSent() { m_wantsContinue = false; }
  const RequestHead& Head() const { return m_head; }
  // The head as received (without Expect), for routes to judge it alone.
  std::string HeadText() const;
  // The body's announced length (chunked: 0 until done).
  std::uint64_t BodyLength() const { return m_length; }
  // Body: the cap its head earned.
  std::size_t BodyCapBytes() const { return m_bodyCap; }
  // Failed: the status to answer and why.
  int FailStatus() const { return m_failStatus; }
  const std::string& FailReason() const { return m_failReason; }

  // Done: the request as the HTTP library reads it. Resets for the next.
  std::string Take();
  void Reset();

 private:
  enum class Chunk { Size, Data, DataEnd, Trailer };

  std::size_t FeedHead(const char* data, std::size_t n);
  std::size_t FeedBody(const char* data, std::size_t n);
  std::size_t FeedChunked(const char* data, std::size_t n);
  bool HeadLine(const std::string& line);
  void HeadDone();
  void Fail(int status, std::string reason);
  enum class Line { Whole, More, TooLong };
  // A line of the head or of the chunk framing into `line` (Whole), or the
  // bytes kept for later (More); a line over `max` bytes is never kept.
  Line TakeLine(const char* data, std::size_t n, std::size_t& used, std::size_t max, std::string& line);

  const HttpLimits m_limits;
  BodyCap m_cap;
  State m_state = State::Head;
  bool m_started = false;
  bool m_wantsContinue = false;
  std::string m_line;  // the line being read
  std::size_t m_headBytes = 0;
  RequestHead m_head;
  bool m_chunked = false;
  bool m_hasLength = false;
  std::uint64_t m_length = 0;
  std::uint64_t m_chunkLeft = 0;
  Chunk m_chunk = Chunk::Size;
  std::size_t m_bodyCap = 0;
  std::string m_body;
  int m_failStatus = 0;
  std::string m_failReason;
};

}  // namespace belumira
