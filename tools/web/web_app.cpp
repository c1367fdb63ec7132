/*
 * Takes the web sender from its command line to its exit code. ParseWebOptions fills the options;
 * Run then opens the journal, restores the desk from it, settles the operator token, listens,
 * registers the routes and blocks in the gate's loop. A request comes in through the gate, which
 * passes it to the routed server and so to WebApi's handlers, while a ticker thread drives the
 * repeating messages. The order counts: the desk is restored and the token fixed before the port
 * opens, and at the end the ticker is joined before the dispatcher stops.
 */
#include "tools/web/web_app.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "base/thread_annotations.h"
#include "tools/web/guest_link.h"
#include "tools/web/journal.h"
#include "tools/web/moderation_desk.h"
#include "tools/web/private_file.h"
#include "tools/web/routed_server.h"
#include "tools/web/web_api.h"

namespace belumira {

const char* const kWebUsage =
    "belumira_web [--bind ADDRESS] [--port N] [--token TOKEN | --new-token] [--journal FILE] [--guest-url URL]\n"
    "  --bind ADDRESS   the address to listen on (default 127.0.0.1, this machine only;\n"
    "                   0.0.0.0 lets phones on the LAN in)\n"
    "  --port N         the port (default 8085; 0 picks a free one)\n"
    "  --token TOKEN    the operator's token (default: the one kept beside the journal in\n"
    "                   FILE.token, readable by this user only; made at the first start)\n"
    "  --new-token      make a fresh token (open operator pages must sign in again)\n"
    "  --journal FILE   where every decision is kept (default belumira_web.journal)\n"
    "  --guest-url URL  the guests' link shown on the operator page\n"
    "  --version        prints the version\n";

namespace {

// Short tokens are guessed; the page sends it in a header, so any printable
// ASCII without spaces will do.
std::string TokenProblem(const std::string& v) {
  // An empty result means the token is acceptable; otherwise the text is the message to show.
  if (v.size() < 16) return "the token must have at least 16 characters";
  // Bytes above 127 are refused whether char is signed or not: they compare either below the space
  // or above the tilde.
  for (char c : v)
    if (c <= ' ' || c > '~') return "the token must be printable ASCII without spaces";
  return {};
}

}  // namespace

// Returns an empty string on success, the words "help" or "version" for the caller to act on, or
// else an error text. Options ahead of a faulty one are already stored in o by then, and a
// repeated option keeps its last value.
std::string ParseWebOptions(const std::vector<std::string>& args, WebOptions& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--help" || a == "-h") return "help";
    if (a == "--version") return "version";
    if (a == "--new-token") {
      o.newToken = true;
      continue;
    }
    // Options without a value are dealt with above, so from here on each one needs a next
    // argument. A lone "--foo" at the end could be either mistake, hence the double wording;
    // "--foo x" gets as far as the plain "unknown option".
    if (!hasValue) return "unknown option or missing value: " + a;
    const std::string& v = args[++i];
    if (a == "--bind") {
      o.bind = v;
    } else if (a == "--port") {
      char* end = nullptr;
      // Text such as "80x" leaves end at the x, and a number beyond long comes back as its limit
      // and fails the range check. Zero is allowed and asks for a free port.
      const long p = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != 0 || p < 0 || p > 65535) return "not a port: " + v;
      o.port = static_cast<int>(p);
    } else if (a == "--token") {
      if (const std::string why = TokenProblem(v); !why.empty()) return why;
      o.token = v;
    } else if (a == "--journal") {
      o.journal = v;
    } else if (a == "--guest-url") {
      o.guestUrl = v;
    } else {
      return "unknown option: " + a;
    }
  }
  return {};
}

namespace {

// Sixteen random bytes become 32 hex digits, which satisfies TokenProblem. An empty result means
// the random source failed, and Run then gives up.
std::string HexToken(const ScreenDispatcher::KeySource& random) {
  unsigned char bytes[16];
  if (!random(bytes, sizeof bytes)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string t;
  for (unsigned char b : bytes) {
    // High half first: the byte 0x3f gives "3" and then "f".
    t += kHex[b >> 4];
    t += kHex[b & 15];
  }
  return t;
}

// The token kept beside the journal, so an open operator tab stays signed
// in across a restart; a fresh one when there is none (or one is asked for).
std::string KeptToken(const WebOptions& o, const ScreenDispatcher::KeySource& random, std::FILE* out) {
  // A token from the command line wins, then the kept file unless a new token was asked for, then
  // a random one. One given by --token is also written to the file, so later starts without the
  // option go on using it.
  const std::string path = o.journal + ".token";
  std::string token = o.token;
  if (token.empty() && !o.newToken && ReadSmallFile(path, token)) {
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    // A kept token that is too short or has odd characters is dropped, and a fresh one takes its
    // place in the file.
    if (!TokenProblem(token).empty()) token.clear();
    if (!token.empty()) return token;
  }
  if (token.empty()) token = HexToken(random);
  // Leaves before the write, so a failed random source does not replace the kept file with an
  // empty token.
  if (token.empty()) return token;
  std::string error;
  if (!WritePrivateFile(path, token + "\n", error))
    std::fprintf(out, "belumira_web: %s (the token lasts until the next start)\n", error.c_str());
  return token;
}

}  // namespace

// The gate gets three callbacks: the body size to allow for a request head, a chance to answer
// from the head alone, and the handling of a whole request. The limits are read from m_options,
// since the options parameter has been moved from by then.
WebApp::WebApp(WebOptions options, WebPlatform platform)
    : m_options(std::move(options)),
      m_platform(std::move(platform)),
      m_server(std::make_unique<RoutedServer>()),
      m_gate(
          m_options.limits, [this](const RequestHead& head) { return BodyCap(head); },
          [this](const std::string& head, const ConnectionGate::Peer& peer, ConnectionGate::Answer& answer) {
            return m_server->AnswerFromHead(head, peer, answer);
          },
          [this](const std::string& request, const ConnectionGate::Peer& peer, bool last) {
            return m_server->Handle(request, peer, last);
          }) {}

WebApp::~WebApp() = default;

void WebApp::Stop() { m_gate.Stop(); }

// Only a picture upload with the right token is granted the large limit; any other request gets
// maxBody. No refusal is made here: the 401 or 403 comes from WebApi's handler. It reads
// m_options.token, so Run must have stored the final token before the gate's loop starts.
std::size_t WebApp::BodyCap(const RequestHead& head) const {
  const std::string auth = head.Header("Authorization");
  const std::string prefix = "Bearer ";
  if (head.method == "POST" && head.Path() == "/api/picture" && auth.rfind(prefix, 0) == 0 &&
      SameSecret(auth.substr(prefix.size()), m_options.token))
    return m_options.limits.maxPicture;
  return m_options.limits.maxBody;
}

// Returns 0 after a normal stop, 2 when the journal or the token is not to be had, 3 when it
// cannot listen and 4 when the gate's loop failed.
int WebApp::Run(std::FILE* out) {
  Journal journal;
  std::vector<std::string> records;
  if (!journal.Open(m_options.journal, records)) {
    std::fprintf(out, "belumira_web: %s\n", journal.Error().c_str());
    return 2;
  }
  // Made before the desk, which holds a reference to it.
  m_dispatcher = std::make_unique<ScreenDispatcher>(m_platform.pipe, m_platform.random, m_platform.retryMs);
  ModerationDesk desk(journal, *m_dispatcher);
  // Every change may be what a parked page waits for.
  desk.OnChange([this] { m_gate.WakeParked(); });
  const std::size_t bad = desk.Restore(records);
  std::fprintf(out, "belumira_web: journal %s: %zu records", m_options.journal.c_str(), records.size());
  if (bad > 0) std::fprintf(out, ", %zu unusable", bad);
  if (journal.DroppedBytes() > 0)
    std::fprintf(out, ", a torn last record of %llu bytes cut off",
                 static_cast<unsigned long long>(journal.DroppedBytes()));
  std::fprintf(out, "\n");
  for (const Journal::Damage& d : journal.Damaged())
    std::fprintf(out, "belumira_web: journal: a damaged record at byte %llu (%llu bytes, after record %zu) skipped\n",
                 static_cast<unsigned long long>(d.offset), static_cast<unsigned long long>(d.bytes), d.after);
  if (!journal.CopyPath().empty())
    std::fprintf(out, "belumira_web: journal: the file as found is kept in %s\n", journal.CopyPath().c_str());
  if (const std::size_t undelivered = desk.SendUndelivered(); undelivered > 0)
    std::fprintf(out, "belumira_web: %zu approved texts had not reached the plug-in: sending them now, once each\n",
                 undelivered);
  // Stored back into the options because BodyCap compares against it there, while WebApi gets its
  // own copy through the config. Both must hold the same token.
  m_options.token = KeptToken(m_options, m_platform.random, out);
  if (m_options.token.empty()) {
    std::fprintf(out, "belumira_web: no random token from the system\n");
    return 2;
  }

  // A copy that Listen can change: with --port 0 the links below need the port really picked,
  // while the error messages name the one asked for.
  int port = m_options.port;
  std::string why;
  switch (m_gate.Listen(m_options.bind, port, why)) {
    case net::ListenResult::Listening:
      break;
    case net::ListenResult::InUse:
      std::fprintf(out,
                   "belumira_web: cannot listen on %s port %d: another program holds the port "
                   "(is belumira_web running already?); end it or choose another with --port\n",
                   m_options.bind.c_str(), m_options.port);
      return 3;
    case net::ListenResult::Failed:
      std::fprintf(out, "belumira_web: cannot listen on %s port %d: %s\n", m_options.bind.c_str(), m_options.port,
                   why.c_str());
      return 3;
  }

  const std::vector<std::string> addresses = m_platform.addresses ? m_platform.addresses() : AdapterAddresses();
  const GuestLink link = MakeGuestLink(m_options.bind, port, m_options.guestUrl, addresses);
  const bool any = m_options.bind.empty() || m_options.bind == "0.0.0.0";
  const std::string local = any                                             ? "127.0.0.1"
                            : m_options.bind.find(':') != std::string::npos ? "[" + m_options.bind + "]"
                                                                            : m_options.bind;
  WebConfig config;
  config.token = m_options.token;
  // The same limits the gate was built with, so both layers agree on what is too large.
  config.maxBody = m_options.limits.maxBody;
  config.maxPicture = m_options.limits.maxPicture;
  config.guest = link;
  config.park = [](std::uint32_t ms) { return RoutedServer::ParkThisRequest(ms); };

  // Seconds on the system clock. The handlers and the ticker use this one source, so message times
  // and due times can be compared.
  auto now = m_platform.now ? m_platform.now : [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  WebApi api(desk, *m_dispatcher, *m_platform.windows, config, now);
  // Must come before the gate's loop, which starts handing requests to this server.
  api.Register(*m_server);

  std::fprintf(out, "belumira_web: listening on %s port %d\n", m_options.bind.c_str(), port);
  // The token sits after the #, a part browsers keep to themselves, so it is not sent in the
  // request for the page.
  std::fprintf(out, "belumira_web: operator page: http://%s:%d/operator#token=%s\n", local.c_str(), port,
               m_options.token.c_str());
  std::fprintf(out, "belumira_web: guest page: %s\n", link.url.c_str());
  if (!link.reachable) std::fprintf(out, "belumira_web: %s\n", link.why.c_str());
  // The loop below blocks until the stop; without this, output sent to a file or pipe could stay
  // in the buffer and the links go unseen.
  std::fflush(out);
  // Repeating messages fall due on this thread.
  Mutex tickLock;
  std::condition_variable tickWake;
  bool tickStop = false;  // tickLock
  std::thread ticker([&] {
    // The lock is held except while waiting and during Tick. Tick runs without it so that a stop
    // can set the flag meanwhile; the loop's condition sees it after the lock is taken again.
    MutexLock g(tickLock);
    while (!tickStop) {
      g.WaitFor(tickWake, std::chrono::milliseconds(m_platform.tickMs));
      if (tickStop) break;
      g.Unlock();
      desk.Tick(now());
      g.Lock();
    }
  });
  // Holds the real port only while the loop runs and goes back to zero as soon as it ends.
  m_port = port;
  const bool ok = m_gate.Run();
  m_port = 0;
  {
    // Set under the lock so the change cannot fall between the ticker's check of the flag and its
    // wait, which would lose the wake and delay the stop by up to a full tick.
    MutexLock g(tickLock);
    tickStop = true;
  }
  tickWake.notify_all();
  // Joined before the dispatcher stops, so no Tick can hand it new work, and before the desk and
  // the lock the thread uses go out of scope.
  ticker.join();
  // Bounded: a plug-in that takes nothing must not hold the Ctrl-C.
  const ScreenDispatcher::Stopped left =
      m_dispatcher->Stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(ScreenDispatcher::kStopWaitMs));
  if (left.undelivered > 0)
    std::fprintf(out,
                 "belumira_web: %zu requests had not reached the plug-in at the stop (approved texts go at the "
                 "next start)\n",
                 left.undelivered);
  if (left.leftRunning)
    std::fprintf(out, "belumira_web: the plug-in's pipe did not answer within %u ms: its write was left unfinished\n",
                 ScreenDispatcher::kStopWaitMs);
  if (!ok) std::fprintf(out, "belumira_web: the server's loop failed; restart belumira_web\n");
  return ok ? 0 : 4;
}

}  // namespace belumira
