/*
 * Turns the bytes of a connection into one checked HTTP request, however they are split between
 * calls. Feed drives the state from Head to Body to Done, or to Failed: FeedHead collects lines,
 * HeadLine parses them, and HeadDone settles how the body is framed and how large it may be before
 * FeedBody or FeedChunked stores any of it. Head lines and chunk framing share m_line for a line
 * not yet complete. Once Done or Failed, Feed takes nothing more until Take or Reset starts the
 * next request.
 */
#include "tools/web/request_reader.h"

#include <algorithm>
#include <cstring>

namespace belumira {

namespace {

// ASCII only, so the comparison of names does not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// Without its line end (CRLF, or a bare LF as some clients send).
std::string Chomp(const std::string& line) {
  std::size_t e = line.size();
  if (e > 0 && line[e - 1] == '\n') --e;
  if (e > 0 && line[e - 1] == '\r') --e;
  return line.substr(0, e);
}

}  // namespace

std::string RequestHead::Header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (SameName(k, name)) return v;
  return {};
}

bool RequestHead::Has(const std::string& name) const {
  for (const auto& h : headers)
    if (SameName(h.first, name)) return true;
  return false;
}

RequestReader::RequestReader(const HttpLimits& limits, BodyCap cap) : m_limits(limits), m_cap(std::move(cap)) {}

// The limits and the cap callback stay; all that belongs to one request goes.
void RequestReader::Reset() {
  m_state = State::Head;
  m_started = false;
  m_wantsContinue = false;
  m_line.clear();
  m_headBytes = 0;
  m_head = RequestHead{};
  m_chunked = false;
  m_hasLength = false;
  m_length = 0;
  m_chunkLeft = 0;
  m_chunk = Chunk::Size;
  m_bodyCap = 0;
  m_body.clear();
  m_failStatus = 0;
  m_failReason.clear();
}

// Drops the buffered line and body but keeps the head, so the caller can still look at it when
// answering.
void RequestReader::Fail(int status, std::string reason) {
  m_state = State::Failed;
  m_failStatus = status;
  m_failReason = std::move(reason);
  m_line.clear();
  m_body.clear();
}

std::size_t RequestReader::Feed(const char* data, std::size_t n) {
  std::size_t used = 0;
  while (used < n && (m_state == State::Head || m_state == State::Body)) {
    if (m_state == State::Head) {
      m_started = true;
      used += FeedHead(data + used, n - used);
      // The caller looks at the head before a byte of the body.
      if (m_state == State::Body) break;
    } else {
      const std::size_t took = m_chunked ? FeedChunked(data + used, n - used) : FeedBody(data + used, n - used);
      used += took;
      // Without progress the loop would offer the same bytes again.
      if (took == 0) break;
    }
  }
  return used;
}

// Without a line feed in the data, all of it goes to m_line and the answer is More: "GET / HT" and
// then "TP/1.1\r\n" come out as one line on the second call.
RequestReader::Line RequestReader::TakeLine(const char* data, std::size_t n, std::size_t& used, std::size_t max,
                                            std::string& line) {
  const char* end = static_cast<const char*>(std::memchr(data, '\n', n));
  const std::size_t take = end != nullptr ? static_cast<std::size_t>(end - data) + 1 : n;
  used = take;
  // Checked before the bytes are kept: a line never grows past its cap
  // (plus its CRLF).
  if (m_line.size() + take > max + 2) {
    m_line.clear();
    return Line::TooLong;
  }
  m_line.append(data, take);
  if (end == nullptr) return Line::More;
  line.swap(m_line);
  m_line.clear();
  return Line::Whole;
}

std::size_t RequestReader::FeedHead(const char* data, std::size_t n) {
  std::size_t used = 0;
  std::string line;
  // HeadLine sets the method from the request line, so while it is empty that line is still to
  // come; this chooses between 414 and 431.
  const bool requestLine = m_head.method.empty();
  const Line got = TakeLine(data, n, used, m_limits.maxLineBytes, line);
  // Line ends and stray blank lines count as well, so a client cannot send them without end.
  m_headBytes += used;
  if (got == Line::TooLong) {
    if (requestLine)
      Fail(414, "the request line is longer than " + std::to_string(m_limits.maxLineBytes) + " bytes");
    else
      Fail(431, "a header line is longer than " + std::to_string(m_limits.maxLineBytes) + " bytes");
  } else if (m_headBytes > m_limits.maxHeadBytes) {
    Fail(431, "the request's head is larger than " + std::to_string(m_limits.maxHeadBytes) + " bytes");
  } else if (got == Line::Whole) {
    HeadLine(Chomp(line));
  }
  return used;
}

// Returns false only after Fail has been called.
bool RequestReader::HeadLine(const std::string& line) {
  if (m_head.method.empty()) {
    if (line.empty()) return true;  // a stray line end before the request
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    // Both spaces must be there with something before and between them: "GET / HTTP/1.1" has them
    // at 3 and 5. Any further space lands in the version and is refused there.
    if (sp1 == std::string::npos || sp2 == std::string::npos || sp1 == 0 || sp2 == sp1 + 1) {
      Fail(400, "not an HTTP request line");
      return false;
    }
    m_head.method = line.substr(0, sp1);
    m_head.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    m_head.version = line.substr(sp2 + 1);
    for (char c : m_head.method)
      if (!IsTokenChar(c)) {
        Fail(400, "not an HTTP request line");
        return false;
      }
    if (m_head.version != "HTTP/1.1" && m_head.version != "HTTP/1.0") {
      Fail(505, "only HTTP/1.0 and HTTP/1.1 are served");
      return false;
    }
    // This turns away "*" and absolute URLs.
    if (m_head.target.empty() || m_head.target[0] != '/') {
      Fail(400, "the request target must be a path");
      return false;
    }
    return true;
  }
  if (line.empty()) {
    HeadDone();
    return m_state != State::Failed;
  }
  // Checked before the line is added, so the list never grows past the limit.
  if (m_head.headers.size() >= m_limits.maxHeaderLines) {
    Fail(431, "the request has more than " + std::to_string(m_limits.maxHeaderLines) + " header lines");
    return false;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) {
    Fail(400, "a header line without a name");
    return false;
  }
  const std::string name = line.substr(0, colon);
  for (char c : name)
    if (!IsTokenChar(c)) {
      // Also a folded line (leading space), which is obsolete and a way to
      // smuggle headers past a proxy.
      Fail(400, "a malformed header name");
      return false;
    }
  // Only the first colon divides, so a value such as "localhost:80" stays whole.
  m_head.headers.emplace_back(name, Trim(line.substr(colon + 1)));
  return true;
}

// The order of the checks matters: the framing headers must agree before the cap callback sees the
// head, and the size is judged before Expect, so a body announced as too large gets 413 and not a
// "100 Continue".
void RequestReader::HeadDone() {
  std::string length;
  bool seenLength = false;
  for (const auto& [k, v] : m_head.headers) {
    if (!SameName(k, "Content-Length")) continue;
    // Repeats are accepted when their text is the same; "5" and "05" count as different.
    if (seenLength && v != length) return Fail(400, "two different Content-Length headers");
    length = v;
    seenLength = true;
  }
  const std::string te = m_head.Header("Transfer-Encoding");
  if (m_head.Has("Transfer-Encoding")) {
    std::string lower;
    for (char c : te) lower += Lower(c);
    if (lower != "chunked") return Fail(501, "only the chunked transfer coding is understood");
    // Both at once is how requests are smuggled past proxies.
    if (seenLength) return Fail(400, "both Content-Length and Transfer-Encoding");
    m_chunked = true;
  }
  if (seenLength) {
    // 18 digits always fit in 64 bits, so stoull below cannot overflow.
    if (length.empty() || length.size() > 18 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return Fail(400, "not a Content-Length");
    m_length = std::stoull(length);
    m_hasLength = true;
  }
  m_bodyCap = m_cap ? m_cap(m_head) : m_limits.maxBody;
  // A chunked body has no length yet; FeedChunked holds it to the cap chunk by chunk.
  if (m_hasLength && m_length > m_bodyCap)
    return Fail(413, "the request is larger than " + std::to_string(m_bodyCap) + " bytes");
  const std::string expect = m_head.Header("Expect");
  if (m_head.Has("Expect")) {
    std::string lower;
    for (char c : expect) lower += Lower(c);
    if (lower != "100-continue") return Fail(417, "only \"Expect: 100-continue\" is understood");
    // With no body to come, the client has nothing to wait for.
    m_wantsContinue = m_chunked || m_length > 0;
  }
  m_state = (m_chunked || m_length > 0) ? State::Body : State::Done;
  // The length has passed the cap by now, so a client cannot make this reserve more than the cap.
  if (m_state == State::Body && !m_chunked) m_body.reserve(static_cast<std::size_t>(m_length));
}

std::size_t RequestReader::FeedBody(const char* data, std::size_t n) {
  // Bytes past the body are left to the caller: with a length of 10 and 8 bytes held, 2 are taken.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_length - m_body.size()));
  m_body.append(data, take);
  if (m_body.size() == m_length) m_state = State::Done;
  return take;
}

// Does one step per call and returns the bytes it used; Feed calls again with the rest. The steps
// go Size, Data, DataEnd and back to Size, until a size of 0 leads to Trailer.
std::size_t RequestReader::FeedChunked(const char* data, std::size_t n) {
  // A chunk-size line holds hex digits and perhaps extensions; 1 KiB is
  // far more than any client sends.
  constexpr std::size_t kMaxSizeLine = 1024;
  std::size_t used = 0;
  std::string line;
  switch (m_chunk) {
    case Chunk::Size: {
      const Line got = TakeLine(data, n, used, kMaxSizeLine, line);
      if (got == Line::TooLong) Fail(400, "a chunk size line is too long");
      // A line that is too long has already failed above and leaves here together with an
      // unfinished one.
      if (got != Line::Whole) return used;
      const std::string text = Chomp(line);
      std::uint64_t size = 0;
      std::size_t i = 0;
      for (; i < text.size(); ++i) {
        const char c = Lower(text[i]);
        int v;
        if (c >= '0' && c <= '9')
          v = c - '0';
        else if (c >= 'a' && c <= 'f')
          v = c - 'a' + 10;
        else
          break;
        size = size * 16 + static_cast<std::uint64_t>(v);
        // Stops at the first digit that takes the size past the cap, so a long run of digits is
        // not multiplied up further.
        if (size > m_bodyCap) break;
      }
      // A size over the cap is left for the 413 below, even when its first digit broke the loop:
      // with a cap of 5, "9" stops at i == 0. "1a;x=1" passes as 26, its extension ignored.
      if ((i == 0 && size <= m_bodyCap) ||
          (size <= m_bodyCap && i < text.size() && text[i] != ';' && text[i] != ' ' && text[i] != '\t')) {
        Fail(400, "not a chunk size");
        return used;
      }
      // The body held never exceeds the cap, so the subtraction cannot wrap, while adding the two
      // sizes might. With a cap of 100 and 80 held, a chunk of 20 fits and one of 21 does not.
      if (size > m_bodyCap - m_body.size()) {
        Fail(413, "the request is larger than " + std::to_string(m_bodyCap) + " bytes");
        return used;
      }
      m_chunkLeft = size;
      m_chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
      return used;
    }
    case Chunk::Data: {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_chunkLeft));
      m_body.append(data, take);
      m_chunkLeft -= take;
      if (m_chunkLeft == 0) m_chunk = Chunk::DataEnd;
      return take;
    }
    case Chunk::DataEnd: {
      // A cap of 0 leaves room for just the CRLF. A short line such as "x\n" still gets through
      // and is caught by the check for an empty line.
      const Line got = TakeLine(data, n, used, 0, line);
      if (got == Line::TooLong) Fail(400, "a chunk does not end with a line end");
      if (got != Line::Whole) return used;
      if (!Chomp(line).empty()) {
        Fail(400, "a chunk does not end with a line end");
        return used;
      }
      m_chunk = Chunk::Size;
      return used;
    }
    case Chunk::Trailer: {
      const Line got = TakeLine(data, n, used, m_limits.maxLineBytes, line);
      // Trailer lines count against the head's caps: they are headers too.
      m_headBytes += used;
      if (got == Line::TooLong || m_headBytes > m_limits.maxHeadBytes) {
        Fail(431, "the request's trailer lines are too large");
        return used;
      }
      if (got != Line::Whole) return used;
      if (Chomp(line).empty()) {
        // Trailer lines are read but not kept. From here BodyLength gives the real size of a
        // chunked body.
        m_length = m_body.size();
        m_state = State::Done;
      }
      return used;
    }
  }
  return used;
}

// Unlike Take, this keeps the framing headers, so whoever parses the text can tell that a body was
// announced.
std::string RequestReader::HeadText() const {
  std::string out = m_head.method + " " + m_head.target + " " + m_head.version + "\r\n";
  for (const auto& [k, v] : m_head.headers)
    if (!SameName(k, "Expect")) out += k + ": " + v + "\r\n";
  return out + "\r\n";
}

std::string RequestReader::Take() {
  std::string out;
  out.reserve(256 + m_body.size());
  out += m_head.method + " " + m_head.target + " " + m_head.version + "\r\n";
  for (const auto& [k, v] : m_head.headers) {
    // Framing is ours now: the body below is whole and unchunked, and the
    // client has had its "100 Continue".
    if (SameName(k, "Content-Length") || SameName(k, "Transfer-Encoding") || SameName(k, "Expect")) continue;
    out += k + ": " + v + "\r\n";
  }
  // An announced but empty body keeps its "Content-Length: 0"; a request that had no framing gets
  // none added.
  if (m_hasLength || m_chunked) out += "Content-Length: " + std::to_string(m_body.size()) + "\r\n";
  out += "\r\n";
  out += m_body;
  // Must come after the text is built, as it clears the head and the body.
  Reset();
  return out;
}

}  // namespace belumira
