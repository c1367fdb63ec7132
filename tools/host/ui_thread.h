#pragma once
// The host's UI thread: a message loop apart from the drawing thread, which
// owns the plug-in's settings window. The harness asks for the settings
// window there and shows it there, as the host does; scenario commands on
// the main (drawing) thread send messages to its controls.
//
// Threads: constructed and destroyed on the main thread; Run may be called
// from any thread but the UI thread itself.
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tools/host/chooser_answers.h"

namespace belumira {

class UiThread {
 public:
  // Started before the plug-in library is loaded, as the host's UI thread
  // exists before its plug-ins.
  UiThread();
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Runs `task` on the UI thread and waits for it; a HostError it throws is
  // thrown again here.
  void Run(const std::function<void()>& task);
  // Queues `task` for the UI thread and returns at once (a host whose UI
  // thread is busy with something else of its own).
  void Post(std::function<void()> task);
  DWORD Id() const { return m_id; }
  HWND Helper() const { return m_helper; }
  // The modeless sheet whose keyboard messages the loop hands to it.
  void SetSheet(HWND sheet) { m_sheet = sheet; }
  ChooserAnswers& Answers() { return m_answers; }

 private:
  void Loop();
  static LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  ChooserAnswers m_answers;
  std::atomic<HWND> m_sheet{nullptr};
  HWND m_helper = nullptr;
  DWORD m_id = 0;
  HANDLE m_ready = nullptr;
  std::thread m_thread;
};

}  // namespace belumira
