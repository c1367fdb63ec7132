/*
 * Holds what a scenario's commands share, takes it apart in a fixed order, and carries the report
 * output, which QuietSay can mute.
 */
#include "tools/host/host_session.h"

#include <cstdarg>
#include <cstdio>

#include "tools/host/host_error.h"

namespace belumira {

Session::Session(const SessionOptions& options, Watchdog& watchdog)
    : m_options(options),
      m_watchdog(watchdog),
      m_ui(std::make_unique<UiThread>()),
      m_window(std::make_unique<OutputWindow>(options.width, options.height)) {
  RecreateDevice();
}

// Members are destroyed in reverse order of declaration, which alone would take m_plugin before
// m_processes.
Session::~Session() {
  // Processes first: a sender still writing must not see the plug-in vanish
  // under it before it is ended.
  m_processes.clear();
}

HarnessDevice& Session::Device() {
  if (!m_device) throw HostError("no Direct3D device");
  return *m_device;
}

void Session::RecreateDevice() {
  // The old device is let go first; if making the new one throws, m_device stays empty and
  // Device() reports it.
  m_device.reset();
  m_device = std::make_unique<HarnessDevice>(m_window->Handle(), m_options.width, m_options.height,
                                             m_options.videoWidth, m_options.videoHeight);
}

// With the default time-out of 120 s, a request for 10 s arms the watchdog with 130.
void Session::AllowSeconds(double seconds) { m_watchdog.Arm(m_currentLine, seconds + m_options.commandTimeoutSeconds); }

void Session::Teardown() {
  for (auto& [name, process] : m_processes) {
    if (process.Running()) {
      Say("teardown: %s is still running; ending it\n", name.c_str());
      process.Terminate();
    }
  }
  m_processes.clear();
  if (m_plugin.Object() == nullptr) return;
  if (m_plugin.m_started) {
    // The plug-in call is an argument of Say, so it runs even while output is muted.
    Say("teardown: OnStopEffect -> 0x%08lX\n", static_cast<unsigned long>(m_plugin.Call(PluginHost::kOnStopEffect)));
    m_plugin.m_started = false;
  }
  if (m_plugin.m_dxInitialised) {
    Say("teardown: OnDXClose -> 0x%08lX\n", static_cast<unsigned long>(m_plugin.Call(PluginHost::kOnDXClose)));
    m_plugin.m_dxInitialised = false;
  }
  Say("teardown: ReleasePlugin -> 0x%08lX\n", static_cast<unsigned long>(m_plugin.Call(PluginHost::kReleasePlugin)));
  // With no object left, a second Teardown returns early.
  m_plugin.SetObject(nullptr);
}

namespace {
// Only the script's thread says anything.
int g_quiet = 0;
}  // namespace

// A count rather than a flag, so nested scopes stay muted until the last one ends.
QuietSay::QuietSay() { ++g_quiet; }
QuietSay::~QuietSay() { --g_quiet; }

void Say(const char* format, ...) {
  if (g_quiet > 0) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace belumira
