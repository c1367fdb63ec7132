#pragma once
// The web sender put together: options, the journal, the desk, the
// dispatcher and the HTTP server. The Windows program hands it the real
// pipe and window list; the tests hand it fakes.
//
// Threads: Run blocks the calling thread in the server's accept loop;
// Stop and Port from any thread.
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/web/screen_dispatcher.h"
#include "tools/web/window_list.h"

namespace httplib {
class Server;
}

namespace belumira {

struct WebOptions {
  std::string bind = "127.0.0.1";
  int port = 8085;            // 0: any free port (printed)
  std::string token;          // empty: the one kept beside the journal, else a fresh one
  bool newToken = false;      // make a fresh token even if one is kept
  std::string journal = "belumira_web.journal";
  std::string guestUrl;       // empty: made from the address and port
  int threads = 64;           // HTTP worker threads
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

 private:
  WebOptions m_options;
  WebPlatform m_platform;
  std::unique_ptr<ScreenDispatcher> m_dispatcher;
  std::unique_ptr<httplib::Server> m_server;
  std::atomic<bool> m_stopping{false};  // ends the pages' waits for a change
  std::atomic<int> m_port{0};
};

}  // namespace belumira
