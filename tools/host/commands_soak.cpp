// The soak's commands: a scenario file repeated for a set time or a set
// number of times, the process's handle count and memory, to compare the
// start with the end, and a check on what grew between two of them.
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/memory_breakdown.h"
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

void ProcessStats(Session& s, const CommandArgs& args) {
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
  const MemoryBreakdown breakdown = MeasureMemory();
  s.m_memory[args.Str(0)] = breakdown;
  Say("  memory %s: %s\n", args.Str(0).c_str(), DescribeMemory(breakdown).c_str());
}

const MemoryBreakdown& Recorded(Session& s, const std::string& label) {
  const auto it = s.m_memory.find(label);
  if (it == s.m_memory.end()) throw HostError("no process-stats " + label + " recorded yet");
  return it->second;
}

// What the Windows heaps (ours through the C runtime, and Wine's Direct3D)
// and, under Wine, the resident memory grew by between two process-stats.
// Run under Wine with MALLOC_ARENA_MAX=1 for the resident figure to mean
// anything: otherwise every new device's command-stream thread leaves its
// freed memory in a C-library arena of its own, up to 2 per core.
void ExpectMemoryGrowth(Session& s, const CommandArgs& args) {
  const MemoryBreakdown& from = Recorded(s, args.Str(0));
  const MemoryBreakdown& to = Recorded(s, args.Str(1));
  const double heapLimitKiB = args.Number(2);
  const double residentLimitMiB = args.Number(3);
  if (heapLimitKiB < 0 || residentLimitMiB < 0) throw HostError("the limits must be 0 or more");
  const double heapKiB = (static_cast<double>(to.heapBusy) - static_cast<double>(from.heapBusy)) / 1024.0;
  const double blocks = static_cast<double>(to.heapBlocks) - static_cast<double>(from.heapBlocks);
  Say("  Windows heaps grew by %.1f KiB (%+.0f blocks) from %s to %s\n", heapKiB, blocks, args.Str(0).c_str(),
      args.Str(1).c_str());
  if (heapKiB > heapLimitKiB) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "Windows heaps grew by %.1f KiB, more than %.1f KiB", heapKiB, heapLimitKiB);
    throw HostError(buf);
  }
  if (from.residentKiB < 0 || to.residentKiB < 0) {
    Say("  no resident figures (not under Wine): resident growth not checked\n");
    return;
  }
  const double residentMiB = static_cast<double>(to.residentKiB - from.residentKiB) / 1024.0;
  Say("  resident memory grew by %.1f MiB\n", residentMiB);
  if (residentMiB > residentLimitMiB) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "resident memory grew by %.1f MiB, more than %.1f MiB", residentMiB,
                  residentLimitMiB);
    throw HostError(buf);
  }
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

void Repeat(Session& s, const CommandArgs& args) {
  const long times = args.Int(0);
  if (times < 1 || times > 1000000) throw HostError("N must be 1..1000000");
  const ScriptSource script = ReadScriptFile(Widen(args.Str(1)), args.Str(1));
  const std::string outer = s.m_currentLine;
  const ULONGLONG start = GetTickCount64();
  for (long round = 0; round < times; ++round)
    if (!RunScript(s, script)) throw HostError("round " + std::to_string(round + 1) + " failed");
  s.m_currentLine = outer;
  Say("  repeated %s %ld times in %.1f s\n", args.Str(1).c_str(), times, (GetTickCount64() - start) / 1000.0);
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"repeat", "repeat N FILE", 2, 2, Repeat}),
    CommandRegistration({"process-stats", "process-stats LABEL", 1, 1, ProcessStats}),
    CommandRegistration(
        {"expect-memory-growth", "expect-memory-growth FROM TO HEAP_KIB RESIDENT_MIB", 4, 4, ExpectMemoryGrowth}),
    CommandRegistration({"repeat-for", "repeat-for SECONDS FILE", 2, 2, RepeatFor}),
};

}  // namespace

}  // namespace belumira
