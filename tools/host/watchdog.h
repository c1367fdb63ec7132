#pragma once
// Ends the harness when one command runs too long, so a scenario never hangs
// (a plug-in slot that blocks, a child that never ends). Before it does, Wine's
// debugger writes every thread's stack to a file, so a hang seen once says
// where each thread waited. Started before the plug-in library is loaded, so
// the library sees no extra thread attach.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace belumira {

class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // From now on `what` must finish within `seconds`.
  void Arm(const std::string& what, double seconds);
  void Disarm();
  // Where the stacks go at a time-out (none: not written).
  void SetStackFile(const std::wstring& path);

 private:
  void Run();

  // One lock guards every member below.
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_armed = false;
  bool m_quit = false;
  std::string m_what;
  std::wstring m_stackFile;
  double m_seconds = 0;
  std::chrono::steady_clock::time_point m_deadline;
  std::thread m_thread;
};

}  // namespace belumira
