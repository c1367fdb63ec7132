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

#include "fakes/fake_plugin_pipe.h"
#include "fakes/fake_window_list.h"
#include "tools/web/web_app.h"

namespace webtest {

constexpr const char* kToken = "test-operator-token-0123456789";

class RunningWebSender {
 public:
  explicit RunningWebSender(const std::string& name, std::function<double()> now = nullptr,
                            const belumira::HttpLimits& limits = {}) {
    m_journal = (std::filesystem::temp_directory_path() /
                 ("belumira_web_" + name + "_" + std::to_string(::getpid()) + ".journal"))
                    .string();
    std::filesystem::remove(m_journal);
    belumira::WebOptions o;
    o.port = 0;
    o.token = kToken;
    o.journal = m_journal;
    o.limits = limits;
    belumira::WebPlatform p;
    p.pipe = [this] { return plugin.NewClient(); };
    p.random = belumira::RandomBytes;
    p.windows = &windows;
    p.now = std::move(now);
    p.retryMs = 20;
    m_app = std::make_unique<belumira::WebApp>(o, p);
    m_log = std::tmpfile();
    m_thread = std::thread([this] { m_exit = m_app->Run(m_log); });
    for (int i = 0; i < 500 && m_app->Port() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~RunningWebSender() {
    m_app->Stop();
    m_thread.join();
    std::fclose(m_log);
    std::filesystem::remove(m_journal);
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
  belumira::ConnectionGate::Counts Connections() const { return m_app->Connections(); }
  // Whether Run is still serving (it returns only after Stop).
  bool Serving() const { return m_app->Port() != 0; }
  const std::string& JournalPath() const { return m_journal; }

  belumira::fakes::FakePluginPipe plugin;
  belumira::fakes::FakeWindowList windows;

 private:
  std::string m_journal;
  std::unique_ptr<belumira::WebApp> m_app;
  std::FILE* m_log = nullptr;
  std::thread m_thread;
  int m_exit = -1;
};

}  // namespace webtest
