#pragma once
// The web sender on a free loopback port with the fake plug-in pipe and
// window list, for the HTTP tests and the benchmark.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_plugin_pipe.h"
#include "fakes/fake_window_list.h"
#include "tools/web/web_app.h"

namespace webtest {

constexpr const char* kToken = "test-operator-token-0123456789";

class RunningWebSender {
 public:
  // `pipe`: the plug-in's pipe; empty: the fake plug-in below.
  explicit RunningWebSender(const std::string& name, std::function<double()> now = nullptr,
                            belumira::WebOptions o = Defaults(), std::vector<std::string> adapters = {"127.0.0.1"},
                            belumira::ScreenDispatcher::ClientFactory pipe = nullptr)
      : addresses(std::move(adapters)) {
    m_journal = (std::filesystem::temp_directory_path() /
                 ("belumira_web_" + name + "_" + std::to_string(::getpid()) + ".journal"))
                    .string();
    if (o.journal.empty()) {
      std::filesystem::remove(m_journal);
      o.journal = m_journal;
    } else {
      m_journal = o.journal;  // the caller's, kept
      m_keepJournal = true;
    }
    belumira::WebPlatform p;
    p.pipe = pipe ? std::move(pipe) : [this] { return plugin.NewClient(); };
    p.random = belumira::RandomBytes;
    p.windows = &windows;
    p.now = std::move(now);
    p.retryMs = 20;
    p.tickMs = 20;
    p.addresses = [this] { return addresses; };
    m_app = std::make_unique<belumira::WebApp>(o, p);
    m_log = std::tmpfile();
    m_thread = std::thread([this] { m_exit = m_app->Run(m_log); });
    for (int i = 0; i < 500 && m_app->Port() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The limits' tests: the defaults with other HTTP limits.
  RunningWebSender(const std::string& name, std::function<double()> now, const belumira::HttpLimits& limits)
      : RunningWebSender(name, std::move(now), WithLimits(limits)) {}
  ~RunningWebSender() {
    End();
    std::fclose(m_log);
    if (!m_keepJournal) {
      std::filesystem::remove(m_journal);
      std::filesystem::remove(m_journal + ".token");
    }
  }
  // A test's own options: a free port, the test token, the journal given
  // (kept after the run) or a fresh temporary one.
  static belumira::WebOptions WithLimits(const belumira::HttpLimits& limits) {
    belumira::WebOptions o = Defaults();
    o.limits = limits;
    return o;
  }
  static belumira::WebOptions Defaults() {
    belumira::WebOptions o;
    o.port = 0;
    o.token = kToken;
    o.journal.clear();
    return o;
  }
  // As a Ctrl-C: stops and waits for Run to return (what it printed stays).
  void End() {
    m_app->Stop();
    if (m_thread.joinable()) m_thread.join();
  }
  int ExitCode() const { return m_exit; }
  // What the program printed so far.
  std::string Printed() const {
    std::fflush(m_log);
    std::string text;
    std::rewind(m_log);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, m_log)) > 0) text.append(buf, n);
    std::fseek(m_log, 0, SEEK_END);
    return text;
  }
  int Port() const { return m_app->Port(); }
  std::unique_ptr<httplib::Client> Client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", Port());
    c->set_read_timeout(10, 0);
    return c;
  }
  httplib::Headers Operator() const { return {{"Authorization", std::string("Bearer ") + kToken}}; }
  std::uintmax_t JournalSize() const {
    std::error_code ec;
    const auto n = std::filesystem::file_size(m_journal, ec);
    return ec ? 0 : n;
  }
  belumira::ScreenDispatcher& Dispatcher() { return *m_app->Dispatcher(); }
  // Until `waiting` requests wait after a failed delivery (the pipe not
  // there); false after 10 s.
  bool WaitForFailedDelivery(std::size_t waiting) {
    for (int i = 0; i < 5000; ++i) {
      const belumira::ScreenDispatcher::Status st = Dispatcher().Current();
      if (st.waiting == waiting && !st.lastError.empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  belumira::ConnectionGate::Counts Connections() const { return m_app->Connections(); }
  // Whether Run is still serving (it returns only after Stop).
  bool Serving() const { return m_app->Port() != 0; }
  const std::string& JournalPath() const { return m_journal; }

  belumira::fakes::FakePluginPipe plugin;
  belumira::fakes::FakeWindowList windows;
  const std::vector<std::string> addresses;  // the "adapters"

 private:
  bool m_keepJournal = false;
  std::string m_journal;
  std::unique_ptr<belumira::WebApp> m_app;
  std::FILE* m_log = nullptr;
  std::thread m_thread;
  int m_exit = -1;
};

}  // namespace webtest
