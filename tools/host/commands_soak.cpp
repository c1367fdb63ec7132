// The soak's commands: a scenario file repeated for a set time, and the
// process's handle count and memory, to compare the start with the end.
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <vector>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/script_runner.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {

// The system handle table as NtQuerySystemInformation answers class 16
// (SystemHandleInformation): a count, then one entry per open handle of
// every process. Wine answers 0 to GetProcessHandleCount but fills this in.
struct HandleEntry {
  USHORT processId;
  USHORT creatorBackTraceIndex;
  UCHAR objectTypeIndex;
  UCHAR attributes;
  USHORT handleValue;
  PVOID object;
  ULONG grantedAccess;
};
struct HandleTable {
  ULONG count;
  HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// -1 when the system does not answer.
long CountOwnHandles() {
  const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<std::uint8_t> buffer(1 << 16);
  for (int tries = 0; tries < 16; ++tries) {
    ULONG needed = 0;
    const LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(needed > buffer.size() ? needed + 4096 : buffer.size() * 2);
      continue;
    }
    if (status < 0) return -1;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    // The table's process ids are 16 bits wide.
    const USHORT self = static_cast<USHORT>(GetCurrentProcessId());
    long own = 0;
    for (ULONG i = 0; i < table->count; ++i)
      if (table->entries[i].processId == self) ++own;
    return own;
  }
  return -1;
}

void ProcessStats(Session&, const CommandArgs& args) {
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  DWORD reported = 0;
  GetProcessHandleCount(GetCurrentProcess(), &reported);
  Say("  stats %s: handles %ld (system handle table; GetProcessHandleCount says %lu), working set %lu KiB, "
      "private %lu KiB, page file %lu KiB, peak working set %lu KiB, GDI objects %lu, USER objects %lu\n",
      args.Str(0).c_str(), CountOwnHandles(), static_cast<unsigned long>(reported),
      static_cast<unsigned long>(memory.WorkingSetSize / 1024), static_cast<unsigned long>(memory.PrivateUsage / 1024),
      static_cast<unsigned long>(memory.PagefileUsage / 1024),
      static_cast<unsigned long>(memory.PeakWorkingSetSize / 1024),
      static_cast<unsigned long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)),
      static_cast<unsigned long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)));
}

void RepeatFor(Session& s, const CommandArgs& args) {
  const double seconds = args.Number(0);
  if (seconds <= 0 || seconds > 24 * 3600) throw HostError("SECONDS must be above 0 and at most a day");
  const ScriptSource script = ReadScriptFile(Widen(args.Str(1)), args.Str(1));
  const std::string outer = s.m_currentLine;
  const ULONGLONG start = GetTickCount64();
  const ULONGLONG until = start + static_cast<ULONGLONG>(seconds * 1000);
  long rounds = 0;
  while (GetTickCount64() < until) {
    if (!RunScript(s, script)) throw HostError("round " + std::to_string(rounds + 1) + " failed");
    ++rounds;
  }
  s.m_currentLine = outer;
  Say("  repeated %s %ld times in %.1f s\n", args.Str(1).c_str(), rounds, (GetTickCount64() - start) / 1000.0);
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"process-stats", "process-stats LABEL", 1, 1, ProcessStats}),
    CommandRegistration({"repeat-for", "repeat-for SECONDS FILE", 2, 2, RepeatFor}),
};

}  // namespace

}  // namespace belumira
