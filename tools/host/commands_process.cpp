// Other programs beside the plug-in (the sender, tools), pauses and notes.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {

constexpr long kDefaultTimeoutMs = 60000;

// Reads the optional argument at zero-based position i, or the default when the script gave fewer.
// The range check covers both, so callers get from 1 ms to one hour, never zero.
unsigned long TimeoutMs(const CommandArgs& args, std::size_t i) {
  const long ms = args.Count() > i ? args.Int(i) : kDefaultTimeoutMs;
  if (ms < 1 || ms > 3600000) throw HostError("TIMEOUT_MS must be 1..3600000");
  return static_cast<unsigned long>(ms);
}

void CheckExit(const std::string& what, unsigned long code, const CommandArgs& args, std::size_t expectArg) {
  const long expected = args.Count() > expectArg ? args.Int(expectArg) : 0;
  Say("  %s exited with %lu\n", what.c_str(), code);
  // The unsigned exit code is compared as a signed 32-bit long, so a script can expect a negative
  // code: 0xFFFFFFFF matches -1, though the lines printed show it as 4294967295.
  if (static_cast<long>(code) != expected)
    throw HostError(what + " exited with " + std::to_string(code) + ", expected " + std::to_string(expected));
}

void Run(Session& s, const CommandArgs& args) {
  // Read before the child is created, so a bad TIMEOUT_MS throws with nothing started.
  const unsigned long timeout = TimeoutMs(args, 2);
  s.AllowSeconds(timeout / 1000.0);
  ChildProcess child(Widen(args.Str(0)));
  CheckExit("the program", child.Wait(timeout), args, 1);
}

void Spawn(Session& s, const CommandArgs& args) {
  const std::string& name = args.Str(0);
  // Checked first because emplace would build the ChildProcess before finding the name taken. A
  // name stays taken until wait or end removes it, even if its program has already exited.
  if (s.m_processes.count(name) != 0) throw HostError("a process named " + name + " exists already");
  s.m_processes.emplace(name, ChildProcess(Widen(args.Str(1)), args.Count() > 2 ? Widen(args.Str(2)) : L""));
  Say("  started %s\n", name.c_str());
}

void Wait(Session& s, const CommandArgs& args) {
  const std::string& name = args.Str(0);
  auto it = s.m_processes.find(name);
  if (it == s.m_processes.end()) throw HostError("no process named " + name);
  const unsigned long timeout = TimeoutMs(args, 2);
  s.AllowSeconds(timeout / 1000.0);
  ChildProcess child = std::move(it->second);
  // Erased before waiting, so the name is free again even when the exit check throws. A bad
  // timeout throws earlier and leaves the entry in place.
  s.m_processes.erase(it);
  CheckExit(name, child.Wait(timeout), args, 1);
}

// Ends a program started with spawn now, so that what it does (a window that
// repaints, say) is not part of what is measured next.
void End(Session& s, const CommandArgs& args) {
  const std::string& name = args.Str(0);
  auto it = s.m_processes.find(name);
  if (it == s.m_processes.end()) throw HostError("no process named " + name);
  ChildProcess child = std::move(it->second);
  s.m_processes.erase(it);
  // A program that has already exited is left alone, and its exit code is not checked here as wait
  // does.
  if (child.Running()) child.Terminate();
  Say("  ended %s\n", name.c_str());
}

void SleepCommand(Session& s, const CommandArgs& args) {
  const long ms = args.Int(0);
  if (ms < 0 || ms > 600000) throw HostError("MS must be 0..600000");
  s.AllowSeconds(static_cast<double>(ms) / 1000.0);
  // Keep the window answering while we wait, as the host's loop would.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (GetTickCount64() < until) {
    s.Window().PumpMessages();
    // Sleeps at most 10 ms between pumps, and less near the end: with 4 ms left it sleeps 4. If
    // the deadline passes after the loop test, the unsigned difference wraps to a huge value and
    // min still gives 10.
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(10, until - GetTickCount64())));
  }
}

void Echo(Session&, const CommandArgs& args) {
  std::string text;
  for (const std::string& w : args.All()) text += (text.empty() ? "" : " ") + w;
  // Passed through %s so that percent signs in the text print as they are. With no words this
  // prints an empty line.
  Say("%s\n", text.c_str());
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"run", "run \"<command line>\" [EXPECT_EXIT_CODE [TIMEOUT_MS]]", 1, 3, Run}),
    CommandRegistration({"spawn", "spawn NAME \"<command line>\" [FOLDER]", 2, 3, Spawn}),
    CommandRegistration({"wait", "wait NAME [EXPECT_EXIT_CODE [TIMEOUT_MS]]", 1, 3, Wait}),
    CommandRegistration({"end", "end NAME", 1, 1, End}),
    CommandRegistration({"sleep", "sleep MS", 1, 1, SleepCommand}),
    CommandRegistration({"echo", "echo TEXT...", 0, -1, Echo}),
};

}  // namespace

}  // namespace belumira
