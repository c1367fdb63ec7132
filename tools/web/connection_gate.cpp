#include "tools/web/connection_gate.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

namespace belumira {

namespace {

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* StatusText(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 417:
      return "Expectation Failed";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

std::string ErrorResponse(int status, const std::string& reason) {
  const std::string body = nlohmann::json{{"error", reason}}.dump();
  return "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n\r\n" + body;
}

// How long `bytes` may take at the slowest rate we wait for.
std::int64_t TransferMs(const HttpLimits& l, std::uint64_t bytes) {
  return static_cast<std::int64_t>(bytes * 1000 / std::max<std::size_t>(l.minBytesPerSecond, 1));
}

constexpr std::size_t kReadChunk = 16 * 1024;
// Per connection and turn of the loop, so one fast sender cannot keep the
// loop from the others.
constexpr int kReadsPerTurn = 4;
constexpr int kAcceptsPerTurn = 64;

}  // namespace

struct ConnectionGate::Connection {
  // Parked: handled, no answer yet, no thread held; back to Handling when
  // woken or when its deadline passed.
  enum class Phase { Reading, Handling, Parked, Writing, Lingering };

  Connection(const HttpLimits& limits, RequestReader::BodyCap cap) : reader(limits, std::move(cap)) {}

  std::uint64_t id = 0;
  net::Socket socket = net::kNoSocket;
  Peer peer;
  Phase phase = Phase::Reading;
  RequestReader reader;
  bool started = false;    // a byte of the current request is in
  bool bodyTimed = false;  // the body's deadline is set
  bool bigUpload = false;  // counted in m_bigUploads
  bool shutDown = false;   // Lingering: our side is closed
  bool closeAfter = false;
  std::shared_ptr<const std::string> request;  // Handling, Parked: the request
  bool parkedOnce = false;                     // its deadline is the first park's
  std::string pending;                         // bytes after the request being handled
  std::string out;
  std::size_t outAt = 0;
  std::size_t drained = 0;  // Lingering: bytes read and dropped
  std::int64_t since = 0;   // when it began waiting for its client
  std::int64_t deadline = 0;
};

ConnectionGate::ConnectionGate(const HttpLimits& limits, RequestReader::BodyCap cap, HeadCheck check, Handler handler)
    : m_limits(limits), m_cap(std::move(cap)), m_check(std::move(check)), m_handler(std::move(handler)) {
  m_waker.Open();
}

ConnectionGate::~ConnectionGate() { net::Close(m_listener); }

net::ListenResult ConnectionGate::Listen(const std::string& host, int& port, std::string& error) {
  if (m_waker.Handle() == net::kNoSocket) {
    error = "cannot make the loop's wake-up socket";
    return net::ListenResult::Failed;
  }
  // The backlog holds a room full of phones arriving at once; the caps
  // apply once they are accepted.
  return net::Listen(host, port, 256, m_listener, error);
}

void ConnectionGate::Stop() {
  m_stop = true;
  m_waker.Wake();
}

void ConnectionGate::WakeParked() {
  // In this order: the Run thread parks, then reads m_wakes (WakeUp).
  ++m_wakes;
  if (m_parked.load() > 0) m_waker.Wake();
}

ConnectionGate::Counts ConnectionGate::Current() const {
  MutexLock g(m_lock);
  return m_counts;
}

void ConnectionGate::Count(std::uint64_t Counts::*field) {
  MutexLock g(m_lock);
  ++(m_counts.*field);
  m_counts.open = m_connections.size();
}

bool ConnectionGate::Run() {
  if (m_listener == net::kNoSocket) return false;
  bool ok = true;
  httplib::ThreadPool pool(m_limits.workers);
  m_enqueue = [&pool](std::function<void()> job) { pool.enqueue(std::move(job)); };
  std::vector<net::PollEntry> entries;
  std::vector<std::uint64_t> ids;
  while (!m_stop) {
    const std::int64_t before = NowMs();
    entries.clear();
    ids.clear();
    entries.push_back({m_waker.Handle(), true, false});
    entries.push_back({m_listener, true, false});
    for (const auto& [id, c] : m_connections) {
      // A parked request's client is listened to as well: one that leaves
      // gives its connection back at once, not when the wait is over.
      const bool read = c->phase == Connection::Phase::Reading || c->phase == Connection::Phase::Lingering ||
                        c->phase == Connection::Phase::Parked;
      const bool write = (c->phase == Connection::Phase::Writing || c->phase == Connection::Phase::Lingering) &&
                         c->outAt < c->out.size();
      if (!read && !write) continue;
      entries.push_back({c->socket, read, write});
      ids.push_back(id);
    }
    if (!net::Poll(entries, NextTimeoutMs(before))) {
      ok = false;
      break;
    }
    const std::int64_t now = NowMs();
    if (entries[0].readable) m_waker.Drain();
    Finished(now);
    WakeUp();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto it = m_connections.find(ids[i]);
      if (it == m_connections.end()) continue;
      Connection& c = *it->second;
      if (entries[i + 2].writable && c.outAt < c.out.size()) Write(c, now);
      if (m_connections.count(ids[i]) != 0 && entries[i + 2].readable &&
          (c.phase == Connection::Phase::Reading || c.phase == Connection::Phase::Lingering ||
           c.phase == Connection::Phase::Parked))
        Read(c, now);
    }
    if (entries[1].readable) Accept(now);
    Expire(now);
  }
  while (!m_connections.empty()) Drop(m_connections.begin()->first);
  net::Close(m_listener);
  m_listener = net::kNoSocket;
  pool.shutdown();
  m_enqueue = nullptr;
  MutexLock g(m_lock);
  m_done.clear();
  m_counts.open = 0;
  m_counts.parked = 0;
  return ok;
}

int ConnectionGate::NextTimeoutMs(std::int64_t now) const {
  std::int64_t next = now + 1000;
  for (const auto& [id, c] : m_connections)
    if (c->phase != Connection::Phase::Handling) next = std::min(next, c->deadline);
  return static_cast<int>(std::max<std::int64_t>(0, next - now));
}

void ConnectionGate::Accept(std::int64_t now) {
  for (int i = 0; i < kAcceptsPerTurn; ++i) {
    Peer peer;
    const net::Socket s = net::Accept(m_listener, peer.remoteIp, peer.remotePort, peer.localIp, peer.localPort);
    if (s == net::kNoSocket) return;
    if (!MakeRoom(peer.remoteIp)) {
      net::Close(s);
      Count(&Counts::refused);
      continue;
    }
    auto c = std::make_unique<Connection>(m_limits, m_cap);
    c->id = m_nextId++;
    c->socket = s;
    c->peer = std::move(peer);
    c->since = now;
    c->deadline = now + m_limits.idleMs;
    Connection& ref = *c;
    ++m_perAddress[ref.peer.remoteIp];
    m_connections.emplace(ref.id, std::move(c));
    Count(&Counts::accepted);
    // A client usually sends its request with the connection: reading it
    // now moves it past the point where newer arrivals could drop it.
    Read(ref, now);
  }
}

bool ConnectionGate::MakeRoom(const std::string& address) {
  auto oldest = [this](const std::string* only) {
    const Connection* best = nullptr;
    for (const auto& [id, c] : m_connections) {
      // A parked request is being answered too, only later.
      if (c->phase == Connection::Phase::Handling || c->phase == Connection::Phase::Parked ||
          c->phase == Connection::Phase::Writing)
        continue;
      if (only != nullptr && c->peer.remoteIp != *only) continue;
      // Refused requests draining their rest go first, then the longest
      // waiting.
      const bool lingering = c->phase == Connection::Phase::Lingering;
      if (best == nullptr || (lingering && best->phase != Connection::Phase::Lingering) ||
          (lingering == (best->phase == Connection::Phase::Lingering) && c->since < best->since))
        best = c.get();
    }
    return best;
  };
  const auto count = m_perAddress.find(address);
  if (count != m_perAddress.end() && count->second >= m_limits.maxPerAddress) {
    const Connection* victim = oldest(&address);
    if (victim == nullptr) return false;
    Drop(victim->id);
    Count(&Counts::dropped);
  }
  if (m_connections.size() >= m_limits.maxConnections) {
    const Connection* victim = oldest(nullptr);
    if (victim == nullptr) return false;
    Drop(victim->id);
    Count(&Counts::dropped);
  }
  return true;
}

void ConnectionGate::Drop(std::uint64_t id) {
  const auto it = m_connections.find(id);
  if (it == m_connections.end()) return;
  Connection& c = *it->second;
  if (c.bigUpload) --m_bigUploads;
  if (c.phase == Connection::Phase::Parked) --m_parked;
  net::Close(c.socket);
  const auto count = m_perAddress.find(c.peer.remoteIp);
  if (count != m_perAddress.end() && --count->second == 0) m_perAddress.erase(count);
  m_connections.erase(it);
  MutexLock g(m_lock);
  m_counts.open = m_connections.size();
  m_counts.parked = m_parked;
}

void ConnectionGate::Read(Connection& c, std::int64_t now) {
  char buffer[kReadChunk];
  const std::uint64_t id = c.id;
  for (int i = 0; i < kReadsPerTurn; ++i) {
    const long n = net::Receive(c.socket, buffer, sizeof buffer);
    if (n == -1) return;
    if (n <= 0) return Drop(id);
    if (c.phase == Connection::Phase::Lingering) {
      c.drained += static_cast<std::size_t>(n);
      if (c.drained > m_limits.lingerBytes) return Drop(id);
      continue;
    }
    if (c.phase == Connection::Phase::Parked) {
      // The next request, sent before this one's answer: kept for after it.
      c.pending.append(buffer, static_cast<std::size_t>(n));
      if (c.pending.size() > m_limits.maxHeadBytes + m_limits.maxBody) return Drop(id);
      continue;
    }
    if (!Take(c, buffer, static_cast<std::size_t>(n), now)) return;
    if (c.phase != Connection::Phase::Reading) return;
  }
}

bool ConnectionGate::Take(Connection& c, const char* data, std::size_t n, std::int64_t now) {
  RequestReader& r = c.reader;
  std::size_t at = 0;
  do {
    at += r.Feed(data + at, n - at);
    if (!c.started && r.Started()) {
      c.started = true;
      c.deadline = now + m_limits.headMs;
    }
    if (r.Current() == RequestReader::State::Body && !c.bodyTimed) {
      // The reader stops at the end of the head: it is judged before a
      // byte of the body is taken.
      c.bodyTimed = true;
      // Only where a route needs the body to answer: a GET's handler would
      // run here, on the loop's thread.
      const std::string& m = r.Head().method;
      const bool routedByBody = m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE";
      Answer early;
      if (routedByBody && m_check && m_check(r.HeadText(), c.peer, early)) {
        Count(&Counts::rejected);
        Linger(c, std::move(early.bytes), now);
        return true;
      }
      const std::uint64_t length = r.BodyLength() > 0 ? r.BodyLength() : r.BodyCapBytes();
      c.deadline = now + m_limits.bodyMs + TransferMs(m_limits, length);
      if (r.BodyCapBytes() > m_limits.maxBody) {
        if (m_bigUploads >= m_limits.maxPictureUploads) {
          Refuse(c, 503, "another picture is being received; send it again in a moment", now);
          return true;
        }
        c.bigUpload = true;
        ++m_bigUploads;
      }
      if (r.WantsContinue()) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        // Tiny, and the first bytes we send on this request: the socket's
        // buffer takes it whole.
        if (net::SendSome(c.socket, kContinue, sizeof kContinue - 1) < 0) {
          Drop(c.id);
          return false;
        }
        r.ContinueSent();
      }
    }
    if (r.Current() == RequestReader::State::Failed) {
      Refuse(c, r.FailStatus(), r.FailReason(), now);
      return true;
    }
    if (r.Current() == RequestReader::State::Done) {
      c.pending.append(data + at, n - at);
      Dispatch(c);
      return true;
    }
  } while (at < n);
  return true;
}

void ConnectionGate::Refuse(Connection& c, int status, const std::string& reason, std::int64_t now) {
  Count(&Counts::rejected);
  Linger(c, ErrorResponse(status, reason), now);
}

void ConnectionGate::Linger(Connection& c, std::string response, std::int64_t now) {
  if (c.bigUpload) {
    c.bigUpload = false;
    --m_bigUploads;
  }
  c.phase = Connection::Phase::Lingering;
  c.out = std::move(response);
  c.outAt = 0;
  c.pending.clear();
  c.since = now;
  c.deadline = now + m_limits.writeMs;
  Write(c, now);
}

void ConnectionGate::Dispatch(Connection& c, bool last) {
  if (c.phase == Connection::Phase::Parked) --m_parked;
  if (c.phase == Connection::Phase::Reading) {
    c.request = std::make_shared<const std::string>(c.reader.Take());
    c.parkedOnce = false;
  }
  c.phase = Connection::Phase::Handling;
  const std::uint64_t id = c.id;
  const Peer peer = c.peer;
  m_enqueue([this, id, request = c.request, peer, last] {
    // Read before the handler looks: a wake after this is never missed.
    const std::uint64_t wakes = m_wakes.load();
    Answer a;
    try {
      a = m_handler(*request, peer, last);
      if (last) a.parkMs = 0;
    } catch (...) {
      a.bytes = ErrorResponse(500, "the server could not answer");
      a.close = true;
      a.parkMs = 0;
    }
    {
      MutexLock g(m_lock);
      m_done.push_back({id, std::move(a), wakes});
    }
    m_waker.Wake();
  });
}

void ConnectionGate::Park(Connection& c, std::uint32_t ms, std::int64_t now) {
  c.phase = Connection::Phase::Parked;
  ++m_parked;
  if (!c.parkedOnce) {
    c.parkedOnce = true;
    c.deadline = now + ms;
  }
  MutexLock g(m_lock);
  m_counts.parked = m_parked;
}

void ConnectionGate::WakeUp() {
  const std::uint64_t wakes = m_wakes.load();
  if (wakes == m_wakesSeen) return;
  m_wakesSeen = wakes;
  for (const auto& [id, c] : m_connections)
    if (c->phase == Connection::Phase::Parked) Dispatch(*c);
}

void ConnectionGate::Finished(std::int64_t now) {
  std::vector<Done> done;
  {
    MutexLock g(m_lock);
    done.swap(m_done);
  }
  for (Done& d : done) {
    const auto it = m_connections.find(d.id);
    if (it == m_connections.end()) continue;
    Connection& c = *it->second;
    if (d.answer.parkMs > 0) {
      // Woken while the handler looked: it may have missed what it waits for.
      if (d.wakes != m_wakes.load())
        Dispatch(c);
      else
        Park(c, d.answer.parkMs, now);
      continue;
    }
    c.request.reset();
    c.phase = Connection::Phase::Writing;
    c.out = std::move(d.answer.bytes);
    c.outAt = 0;
    c.closeAfter = d.answer.close;
    c.since = now;
    c.deadline = now + m_limits.writeMs + TransferMs(m_limits, c.out.size());
    Write(c, now);
  }
}

void ConnectionGate::Write(Connection& c, std::int64_t now) {
  while (c.outAt < c.out.size()) {
    const long n = net::SendSome(c.socket, c.out.data() + c.outAt, c.out.size() - c.outAt);
    if (n < 0) return Drop(c.id);
    if (n == 0) return;
    c.outAt += static_cast<std::size_t>(n);
  }
  if (c.phase == Connection::Phase::Lingering) {
    // The client may still be sending what we refused: reading it for a
    // while lets it see our answer instead of a reset.
    if (!c.shutDown) {
      c.shutDown = true;
      net::ShutdownSend(c.socket);
      c.deadline = now + m_limits.lingerMs;
    }
    return;
  }
  if (c.phase != Connection::Phase::Writing) return;
  if (c.bigUpload) {
    c.bigUpload = false;
    --m_bigUploads;
  }
  if (c.closeAfter) return Drop(c.id);
  c.phase = Connection::Phase::Reading;
  c.out.clear();
  c.outAt = 0;
  c.started = false;
  c.bodyTimed = false;
  c.since = now;
  c.deadline = now + m_limits.idleMs;
  if (!c.pending.empty()) {
    const std::string next = std::move(c.pending);
    c.pending.clear();
    Take(c, next.data(), next.size(), now);
  }
}

void ConnectionGate::Expire(std::int64_t now) {
  std::vector<std::uint64_t> late;
  for (const auto& [id, c] : m_connections)
    if (c->phase != Connection::Phase::Handling && c->deadline <= now) late.push_back(id);
  for (std::uint64_t id : late) {
    Connection& c = *m_connections.at(id);
    if (c.phase == Connection::Phase::Parked) {
      Dispatch(c, true);
      continue;
    }
    Count(&Counts::timedOut);
    if (c.phase == Connection::Phase::Reading && c.started) {
      Refuse(c, 408, "the request took too long to arrive", now);
      // Its answer goes out if the socket takes it now; a client this slow
      // gets no more time.
      if (m_connections.count(id) != 0) Drop(id);
    } else {
      Drop(id);
    }
  }
}

}  // namespace belumira
