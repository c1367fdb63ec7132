#pragma once
// The web sender put together: options, the journal, the desk, the
// dispatcher and the HTTP server. The Windows program hands it the real
// pipe and window list; the tests hand it fakes.
//
// Threads: Run blocks the calling thread in the connection gate's loop;
// Stop and Port from any thread, Stop also before Run has made anything
// (Run then returns at once).
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/web/connection_gate.h"
#include "tools/web/http_limits.h"
#include "tools/web/screen_dispatcher.h"
#include "tools/web/window_list.h"

namespace belumira {

class RoutedServer;

struct WebOptions {
  std::string bind = "127.0.0.1";
  int port = 8085;        // 0: any free port (printed)
  std::string token;      // empty: the one kept beside the journal, else a fresh one
  bool newToken = false;  // make a fresh token even if one is kept
  std::string journal = "belumira_web.journal";
  std::string guestUrl;  // empty: made from the address and port
  HttpLimits limits;
};

// Reads `args` (without the program name). Empty on success, else the
// reason; "help" for --help.
std::string ParseWebOptions(const std::vector<std::string>& args, WebOptions& options);
extern const char* const kWebUsage;

struct WebPlatform {
  ScreenDispatcher::ClientFactory pipe;
  ScreenDispatcher::KeySource random;
  WindowList* windows = nullptr;
  std::function<double()> now;  // seconds since 1970
  std::uint32_t retryMs = 1000;
  std::uint32_t tickMs = 1000;  // how often repeating messages are looked at
  // The machine's IPv4 addresses for the guests' link; empty: the adapters'.
  std::function<std::vector<std::string>()> addresses;
};

class WebApp {
 public:
  WebApp(WebOptions options, WebPlatform platform);
  ~WebApp();

  // Opens the journal and the port, prints where the pages are (and the
  // token) to `out`, and serves until Stop. Returns the exit code.
  int Run(std::FILE* out);
  void Stop();
  // The port once listening, else 0.
  int Port() const { return m_port.load(); }
  ScreenDispatcher* Dispatcher() { return m_dispatcher.get(); }
  ConnectionGate::Counts Connections() const { return m_gate.Current(); }

 private:
  // The body a request may bring: a picture only with the token.
  std::size_t BodyCap(const RequestHead& head) const;

  WebOptions m_options;  // the token is set in Run, before the gate reads it
  WebPlatform m_platform;
  std::unique_ptr<ScreenDispatcher> m_dispatcher;
  // Made with the app, so Stop never reads a pointer Run is writing.
  std::unique_ptr<RoutedServer> m_server;
  ConnectionGate m_gate;
  std::atomic<int> m_port{0};
};

}  // namespace belumira
