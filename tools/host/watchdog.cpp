#include "tools/host/watchdog.h"

#include <windows.h>

#include <cstdio>

namespace belumira {

Watchdog::Watchdog() : m_thread([this] { Run(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_quit = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void Watchdog::Arm(const std::string& what, double seconds) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = true;
    m_what = what;
    m_seconds = seconds;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(seconds));
  }
  m_changed.notify_all();
}

void Watchdog::Disarm() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_armed = false;
}

void Watchdog::Run() {
  std::unique_lock<std::mutex> guard(m_lock);
  while (!m_quit) {
    if (!m_armed) {
      m_changed.wait(guard);
      continue;
    }
    if (m_changed.wait_until(guard, m_deadline) == std::cv_status::timeout && m_armed &&
        std::chrono::steady_clock::now() >= m_deadline) {
      std::printf("FAILED %s: did not finish within %.0f s; ending the harness\n", m_what.c_str(), m_seconds);
      std::fflush(stdout);
      // Not ExitProcess: the stuck thread may hold the loader lock, and the
      // plug-in's detach handler would then wait for ever.
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

}  // namespace belumira
