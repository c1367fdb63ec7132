#pragma once
// Time to answer one guest submission, for the load benchmark (natively)
// and the Wine timing program: against the web sender and, as the
// reference from the same run, a trivial cpp-httplib server answering the
// same path with Nagle off. Rounds alternate reference and ours.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace webtest {

class TrivialServer {
 public:
  explicit TrivialServer(bool nodelay = true) {
    m_server.set_tcp_nodelay(nodelay);
    m_server.Post("/api/guest/messages", [](const httplib::Request&, httplib::Response& res) {
      res.status = 202;
      res.set_content(R"({"id":1,"state":"waiting"})", "application/json; charset=utf-8");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TrivialServer() {
    m_server.stop();
    m_thread.join();
  }
  int Port() const { return m_port; }

 private:
  httplib::Server m_server;
  int m_port = 0;
  std::thread m_thread;
};

// Milliseconds of each of `n` guest submissions; `kept`: one connection
// for all, else a new one each. Empty when one failed.
inline std::vector<double> GuestRequestMs(int port, int n, bool kept, const std::string& tag) {
  std::vector<double> ms;
  httplib::Client kept_client("127.0.0.1", port);
  kept_client.set_keep_alive(true);
  // As browsers and curl do: the client's own Nagle would hold its body
  // behind its head until the server's delayed ACK.
  kept_client.set_tcp_nodelay(true);
  kept_client.set_read_timeout(20, 0);
  for (int i = 0; i < n; ++i) {
    const std::string body = nlohmann::json{{"text", tag + " " + std::to_string(i)}}.dump();
    const auto t0 = std::chrono::steady_clock::now();
    int status = -1;
    if (kept) {
      auto r = kept_client.Post("/api/guest/messages", body, "application/json");
      status = r ? r->status : -1;
    } else {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(20, 0);
      c.set_tcp_nodelay(true);
      auto r = c.Post("/api/guest/messages", body, "application/json");
      status = r ? r->status : -1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (status != 202) return {};
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return ms;
}

// The machine's load over the last minute (0 where it cannot be read).
inline double LoadAverage() {
  double load = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  return load;
}

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace webtest
