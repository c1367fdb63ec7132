#pragma once
// An attack on the web sender from this machine, bounded in count and
// time, for the limit tests and the load benchmark: slow connections that
// send a head a byte at a time (and come back when dropped), and threads
// that send oversized requests of every shape (bodies of 31 MiB on DELETE
// and PATCH, endless chunks, 25,000 header lines of 8 KB).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "web/raw_connection.h"

namespace webtest {

class Storm {
 public:
  struct Counts {
    std::atomic<long> slowBytes{0};
    std::atomic<long> reconnects{0};
    std::atomic<long> oversized{0};
    std::atomic<long> refusedWithStatus{0};  // oversized ones answered 4xx/5xx
  };

  // At most `maxSeconds` however long the test runs; Stop ends it sooner.
  Storm(int port, int slow = 150, int flooders = 8, int maxSeconds = 60)
      : m_port(port), m_slow(slow), m_until(std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds)) {
    m_threads.emplace_back([this] { Slowloris(); });
    for (int i = 0; i < flooders; ++i) m_threads.emplace_back([this, i] { Flood(i); });
  }
  ~Storm() { Stop(); }
  void Stop() {
    m_stop = true;
    for (auto& t : m_threads)
      if (t.joinable()) t.join();
  }
  // Waits until every slow connection has sent something (the storm is on).
  bool WaitUntilRunning(int maxMs = 30000) {
    for (int i = 0; i < maxMs / 10 && counts.slowBytes < m_slow; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return counts.slowBytes >= m_slow;
  }

  Counts counts;

 private:
  bool Going() const { return !m_stop && std::chrono::steady_clock::now() < m_until; }

  void Slowloris() {
    const std::string head = "POST /api/guest/messages HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    std::vector<RawConnection> conns(static_cast<std::size_t>(m_slow));
    std::vector<std::size_t> at(conns.size(), 0);
    while (Going()) {
      for (std::size_t i = 0; i < conns.size() && Going(); ++i) {
        if (!conns[i].Open()) {
          if (!conns[i].Connect(m_port)) continue;
          at[i] = 0;
        }
        // One byte of a head that never ends.
        const char b = at[i] < head.size() ? head[at[i]] : 'a';
        if (!conns[i].Send(std::string(1, b))) {
          conns[i].Close();
          at[i] = 0;
          ++counts.reconnects;
          continue;
        }
        ++at[i];
        ++counts.slowBytes;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Flood(int which) {
    const std::string big = std::to_string(31 * 1024 * 1024);
    const std::string shapes[] = {
        "DELETE /api/messages/1 HTTP/1.1\r\nHost: x\r\nContent-Length: " + big + "\r\n\r\n",
        "PATCH /api/settings HTTP/1.1\r\nHost: x\r\nContent-Length: " + big + "\r\n\r\n",
        "POST /api/guest/messages HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
        "DELETE /api/messages/1 HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
        "POST /api/guest/messages HTTP/1.1\r\nHost: x\r\nContent-Length: " + big + "\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: x\r\n",  // then 25,000 lines of 8 KB
    };
    const std::string block(64 * 1024, 'a');
    const std::string chunk = "10000\r\n" + block + "\r\n";
    const std::string line = "X-Long: " + std::string(8 * 1024 - 12, 'h') + "\r\n";
    for (int round = 0; Going() && round < 400; ++round) {
      const std::size_t shape = static_cast<std::size_t>(which + round) % (sizeof shapes / sizeof shapes[0]);
      RawConnection c(m_port);
      if (!c.Open()) continue;
      ++counts.oversized;
      bool ok = c.Send(shapes[shape]);
      // Keep sending what was announced until the server stops taking it.
      for (int i = 0; ok && Going() && i < (shape == 5 ? 25000 : 512); ++i) {
        if (shape == 5)
          ok = c.Send(line);
        else if (shape == 2 || shape == 3)
          ok = c.Send(chunk);
        else
          ok = c.Send(block);
      }
      const int status = c.Status(2000);
      if (status >= 400) ++counts.refusedWithStatus;
    }
  }

  const int m_port;
  const int m_slow;
  const std::chrono::steady_clock::time_point m_until;
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

}  // namespace webtest
