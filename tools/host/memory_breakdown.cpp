/*
 * Takes a snapshot of where the process's memory sits and turns it into one line of text.
 * MeasureMemory passes a single MemoryBreakdown through the heap walk, the address space walk, the
 * thread count and the procfs reader, and each fills its own fields. The procfs reader first has
 * to find the process's Unix id; without one it leaves its fields at -1. DescribeMemory takes a
 * negative residentKiB as the sign to drop the Linux part of the line.
 */
#include "tools/host/memory_breakdown.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace belumira {

namespace {

void WalkHeaps(MemoryBreakdown& m) {
  const DWORD count = GetProcessHeaps(0, nullptr);
  // The 16 spare entries leave room for heaps created between the two calls. GetProcessHeaps
  // returns the number it needs when the array is too small, which the check below detects.
  std::vector<HANDLE> heaps(count + 16);
  const DWORD got = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (got > heaps.size()) return;  // heaps made meanwhile: leave the figures at 0
  m.heaps = got;
  for (DWORD i = 0; i < got; ++i) {
    // The lock keeps other threads from changing the heap during the walk. A heap that cannot be
    // locked is still counted in m.heaps but adds no bytes or blocks.
    if (!HeapLock(heaps[i])) continue;
    unsigned long long busy = 0;
    unsigned long blocks = 0;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      // A region entry describes a stretch of address space rather than an allocation, so it feeds
      // the committed figure only. Free and uncommitted ranges match neither branch.
      if ((entry.wFlags & PROCESS_HEAP_REGION) != 0) {
        m.heapCommitted += entry.Region.dwCommittedSize;
      } else if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        busy += entry.cbData;
        ++blocks;
      }
    }
    HeapUnlock(heaps[i]);
    m.heapBusy += busy;
    m.heapBlocks += blocks;
  }
}

void WalkAddressSpace(MemoryBreakdown& m) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  auto* address = static_cast<BYTE*>(info.lpMinimumApplicationAddress);
  MEMORY_BASIC_INFORMATION region{};
  while (address < info.lpMaximumApplicationAddress && VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) m.privateCommitted += region.RegionSize;
    // A region of size 0 would leave address where it is and the loop would never end.
    if (region.RegionSize == 0) break;
    address = static_cast<BYTE*>(region.BaseAddress) + region.RegionSize;
  }
}

// The whole of a file the system makes up as it is read (procfs answers size 0).
bool ReadGenerated(const wchar_t* path, std::string& text) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Reads in pieces of 64 KiB until ReadFile delivers nothing, because the size cannot be asked
  // for beforehand.
  char buffer[1 << 16];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return !text.empty();
}

bool CommittedForWindows(unsigned long long address) {
  MEMORY_BASIC_INFORMATION region{};
  // Must come before the cast: in a 32-bit build uintptr_t would cut a higher address down to an
  // unrelated low one.
  if (address > 0xFFFFFFFFull) return false;
  if (VirtualQuery(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &region, sizeof region) !=
      sizeof region)
    return false;
  return region.State == MEM_COMMIT;
}

// The Unix side of this process under Wine. Files are opened by the
// wineserver, so "/proc/self" would be the server's: find our own entry by
// the command line, which Wine hands to the Unix process as its arguments.
// 0 when none (Windows) or more than one matches.
unsigned long UnixProcessId() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 0;
  std::string wanted;
  // Starts at 1 because the program name is compared separately, by its ending. Arguments "--step"
  // and "load" become "--step\0load\0", the layout of a procfs cmdline after its first entry.
  for (int i = 1; i < argc; ++i) {
    // With -1 as the input length the size includes the terminating NUL. Appending through c_str()
    // drops that NUL, and the next line puts back exactly one.
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
    wanted += arg.c_str();
    wanted += '\0';
  }
  LocalFree(argv);
  WIN32_FIND_DATAW entry{};
  HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  unsigned long found = 0;
  int matches = 0;
  do {
    wchar_t* end = nullptr;
    const unsigned long pid = std::wcstoul(entry.cFileName, &end, 10);
    // Keeps only the entries whose whole name is a number; "." and "self" give pid 0, and a name
    // with a tail after its digits stops at that tail.
    if (pid == 0 || *end != L'\0') continue;
    std::string cmdline;
    if (!ReadGenerated((std::wstring(L"Z:\\proc\\") + entry.cFileName + L"\\cmdline").c_str(), cmdline)) continue;
    // Wine rewrites the arguments in place and pads them with NULs.
    while (!cmdline.empty() && cmdline.back() == '\0') cmdline.pop_back();
    cmdline += '\0';
    const std::size_t first = cmdline.find('\0');
    // Compares everything after the program name. With the padding reduced to one NUL above, both
    // sides end the same way.
    if (cmdline.compare(first + 1, std::string::npos, wanted) != 0) continue;
    const std::string program = cmdline.substr(0, first);
    const std::string exe = "belumira_host.exe";
    if (program.size() < exe.size() || program.compare(program.size() - exe.size(), exe.size(), exe) != 0) continue;
    found = pid;
    ++matches;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  // With two hosts started with the same arguments the entry is ambiguous, so no id is returned
  // rather than a guess.
  return matches == 1 ? found : 0;
}

long CountWindowsThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  long count = 0;
  // The snapshot lists the threads of the whole system, hence the filter on the owning process.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

void ReadLinuxMappings(MemoryBreakdown& m) {
  // Static, so the search through procfs runs on the first call only and its result, 0 included,
  // is kept for later measurements.
  static const unsigned long pid = UnixProcessId();
  if (pid == 0) return;
  std::string status;
  if (ReadGenerated((L"Z:\\proc\\" + std::to_wstring(pid) + L"\\status").c_str(), status)) {
    // The leading newline ties the match to the start of a line. The 9 skipped below is the length
    // of "\nThreads:", and strtol passes over the blanks before the number.
    const std::size_t at = status.find("\nThreads:");
    if (at != std::string::npos) m.unixThreads = std::strtol(status.c_str() + at + 9, nullptr, 10);
  }
  std::string text;
  if (!ReadGenerated((L"Z:\\proc\\" + std::to_wstring(pid) + L"\\smaps").c_str(), text)) return;
  long long resident = 0, windowsAnon = 0, nativeAnon = 0, brk = 0, file = 0;
  unsigned long long start = 0;
  std::string name;
  long long rss = 0;
  bool open = false;
  // Adds the Rss of the mapping just read to the total, at most once for each mapping because it
  // clears open.
  const auto close = [&] {
    if (!open) return;
    open = false;
    resident += rss;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    const char first = line[0];
    // A mapping header starts with a lower-case hex address, while the attribute lines below it
    // start with a capital letter.
    if ((first >= '0' && first <= '9') || (first >= 'a' && first <= 'f')) {
      // "start-end perms offset dev inode [name]"
      close();
      start = std::strtoull(line.c_str(), nullptr, 16);
      name.clear();
      int field = 0;
      std::size_t i = 0;
      // Skips five fields and the blanks after each, so i ends at the name, or at the end of the
      // line for a mapping without one.
      while (i < line.size() && field < 5) {
        while (i < line.size() && line[i] != ' ') ++i;
        while (i < line.size() && line[i] == ' ') ++i;
        ++field;
      }
      if (i < line.size()) name = line.substr(i);
      rss = 0;
      open = true;
      continue;
    }
    long long value = 0;
    if (std::sscanf(line.c_str(), "Rss: %lld kB", &value) == 1) {
      rss = value;
    } else if (std::sscanf(line.c_str(), "Anonymous: %lld kB", &value) == 1) {
      // Relies on smaps listing Rss before Anonymous within a mapping. With Rss 120 and Anonymous
      // 20, 100 kB count as file and 20 as anonymous.
      file += rss - value;
      // Tested before the Windows lookup, so this heap counts as native wherever it lies. It goes
      // into both sums, as brk is a part of nativeAnon.
      if (name == "[heap]") {
        brk += value;
        nativeAnon += value;
      } else if (CommittedForWindows(start)) {
        windowsAnon += value;
      } else {
        nativeAnon += value;
      }
    }
  }
  // No header follows the last mapping, so it is added here.
  close();
  m.residentKiB = resident;
  m.windowsAnonKiB = windowsAnon;
  m.nativeAnonKiB = nativeAnon;
  m.brkHeapKiB = brk;
  m.fileKiB = file;
}

double MiB(unsigned long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }
double MiBFromKiB(long long kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

MemoryBreakdown MeasureMemory() {
  MemoryBreakdown m;
  WalkHeaps(m);
  WalkAddressSpace(m);
  m.windowsThreads = CountWindowsThreads();
  ReadLinuxMappings(m);
  return m;
}

std::string DescribeMemory(const MemoryBreakdown& m) {
  char buf[640];
  int n =
      std::snprintf(buf, sizeof buf,
                    "Windows heaps %.3f MiB in %lu blocks (%lu heaps, %.1f MiB committed), private committed %.1f MiB",
                    MiB(m.heapBusy), m.heapBlocks, m.heaps, MiB(m.heapCommitted), MiB(m.privateCommitted));
  // Appends at offset n, over the first part's NUL, and only if that part fitted into buf whole.
  if (m.residentKiB >= 0 && n > 0 && static_cast<std::size_t>(n) < sizeof buf)
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n),
                  "; Linux resident %.1f MiB: anonymous in Windows memory %.1f, outside it %.1f (malloc heap %.1f), "
                  "files and devices %.1f; threads %ld (Windows lists %ld)",
                  MiBFromKiB(m.residentKiB), MiBFromKiB(m.windowsAnonKiB), MiBFromKiB(m.nativeAnonKiB),
                  MiBFromKiB(m.brkHeapKiB), MiBFromKiB(m.fileKiB), m.unixThreads, m.windowsThreads);
  return buf;
}

}  // namespace belumira
