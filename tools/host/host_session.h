#pragma once
// Everything a scenario works on: the window and device the host owns, the
// loaded plug-in, the video frame counter, the last snapshot, the DrawFrame
// timings and the background processes. Commands receive it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tools/host/child_process.h"
#include "tools/host/frame_timing.h"
#include "tools/host/harness_device.h"
#include "tools/host/memory_breakdown.h"
#include "tools/host/output_window.h"
#include "tools/host/plugin_host.h"
#include "tools/host/snapshot.h"
#include "tools/host/ui_thread.h"
#include "tools/host/watchdog.h"

namespace belumira {

struct SessionOptions {
  std::wstring dllPath;
  std::wstring outFolder;
  int width = 1280;
  int height = 720;
  int videoWidth = 0;  // 0: the output size
  int videoHeight = 0;
  double commandTimeoutSeconds = 120;
};

class Session {
 public:
  Session(const SessionOptions& options, Watchdog& watchdog);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const SessionOptions& Options() const { return m_options; }
  Watchdog& Guard() { return m_watchdog; }
  // The command now running gives itself `seconds` more than the usual
  // time-out (long frame runs, waits for processes).
  void AllowSeconds(double seconds);
  OutputWindow& Window() { return *m_window; }
  HarnessDevice& Device();
  // Releases the device and makes a new one on the same window.
  void RecreateDevice();
  PluginHost& Plugin() { return m_plugin; }
  // The host's UI thread, which owns the settings window.
  UiThread& Ui() { return *m_ui; }

  // The host's teardown of whatever the scenario left open: stop, close the
  // device objects, release the object.
  void Teardown();

  std::uint64_t m_nextFrame = 0;  // number of the next video frame drawn
  Snapshot m_lastSnapshot;
  Snapshot m_previousSnapshot;  // the video snapshot before m_lastSnapshot
  FrameTiming m_timing;
  // With frame-wait on: each frame waits for the device after Present, and
  // m_wholeTiming gets the time from the frame's first draw to that point.
  bool m_waitFrames = false;
  FrameTiming m_wholeTiming;
  std::map<std::string, ChildProcess> m_processes;
  // The settings window the plug-in handed over last (owned by the UI thread).
  HWND m_sheet = nullptr;
  // ${NAME} values for command arguments.
  std::map<std::string, std::string> m_variables;
  // The last process-stats figures under each label, for expect-memory-growth.
  std::map<std::string, MemoryBreakdown> m_memory;
  // "file:line: text" of the command now running, for messages.
  std::string m_currentLine;

 private:
  SessionOptions m_options;
  Watchdog& m_watchdog;
  // Declaration order matters: the plug-in goes before the device, the
  // device before its window, and all of them before the UI thread, which
  // serves the settings window's destruction when the plug-in is released.
  std::unique_ptr<UiThread> m_ui;
  std::unique_ptr<OutputWindow> m_window;
  std::unique_ptr<HarnessDevice> m_device;
  PluginHost m_plugin;
};

// printf to standard output, flushed: the output goes to a file under Wine
// and must be complete when the harness is ended.
void Say(const char* format, ...);
// Where the plug-in writes its log in this user's documents (throws
// HostError when the folder is unknown).
std::wstring PluginLogPath();

// While one is alive Say writes nothing: a check tried on every frame would
// fill the report with its measurements.
class QuietSay {
 public:
  QuietSay();
  ~QuietSay();
  QuietSay(const QuietSay&) = delete;
  QuietSay& operator=(const QuietSay&) = delete;
};

}  // namespace belumira
