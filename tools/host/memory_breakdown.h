#pragma once
// Where the process's memory sits, for the soak: the Windows heaps (what
// HeapAlloc hands out, to the C runtime's malloc and to Wine's d3d9,
// wined3d and D3DX alike), the committed private memory Windows knows of, and under Wine
// the Linux side of the same process: resident anonymous memory inside
// Windows' views and outside them (what Mesa, LLVM and the X libraries take
// with the system's malloc, invisible to every Windows call).
// Called on the harness's scenario thread; reads only process-wide state.
#include <string>

namespace belumira {

struct MemoryBreakdown {
  // Windows heaps: bytes in blocks in use, and bytes committed for them.
  unsigned long long heapBusy = 0;
  unsigned long long heapCommitted = 0;
  unsigned long heapBlocks = 0;
  unsigned long heaps = 0;
  // VirtualQuery over the address space: committed private memory.
  unsigned long long privateCommitted = 0;
  // From /proc/self/smaps; all -1 where the system has none (Windows).
  long long residentKiB = -1;
  long long windowsAnonKiB = -1;  // anonymous, resident, in memory Windows calls committed
  long long nativeAnonKiB = -1;   // anonymous, resident, unknown to Windows (native malloc, mmap)
  long long brkHeapKiB = -1;      // of that, glibc's main heap ("[heap]")
  long long fileKiB = -1;         // resident file and device mappings (DLLs, libraries, shared memory)
  long unixThreads = -1;          // threads of the Unix process, Windows' and native ones
  long windowsThreads = -1;       // threads Windows lists for the process
};

MemoryBreakdown MeasureMemory();
// One line of figures in MiB, for the report.
std::string DescribeMemory(const MemoryBreakdown& m);

}  // namespace belumira
