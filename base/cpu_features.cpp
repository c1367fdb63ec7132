#include "base/cpu_features.h"

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <intrin.h>
#define BELUMIRA_X86 1
#elif defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define BELUMIRA_X86 1
#endif

namespace belumira {

namespace {
struct Features {
  bool sse2 = false;
  bool ssse3 = false;
  bool avx2 = false;
  bool avx512vbmi = false;
};

#if BELUMIRA_X86
// XCR0: which register state the system saves.
unsigned SavedState() {
#if defined(_MSC_VER)
  return static_cast<unsigned>(_xgetbv(0));
#else
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  (void)hi;
  return lo;
#endif
}
// SSE and AVX (bits 1, 2); AVX-512 adds the mask and upper registers (5-7).
constexpr unsigned kAvxState = 0x6u;
constexpr unsigned kAvx512State = 0xE6u;
#endif

Features Probe() {
  Features f;
#if BELUMIRA_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  unsigned ebx7 = 0, ecx7 = 0;
#if defined(_MSC_VER)
  int regs[4] = {0, 0, 0, 0};
  __cpuid(regs, 0);
  const unsigned maxLeaf = static_cast<unsigned>(regs[0]);
  __cpuid(regs, 1);
  ecx = static_cast<unsigned>(regs[2]);
  edx = static_cast<unsigned>(regs[3]);
  if (maxLeaf >= 7) {
    __cpuidex(regs, 7, 0);
    ebx7 = static_cast<unsigned>(regs[1]);
    ecx7 = static_cast<unsigned>(regs[2]);
  }
#else
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return f;
  unsigned a7 = 0, d7 = 0;
  if (__get_cpuid_count(7, 0, &a7, &ebx7, &ecx7, &d7) == 0) ebx7 = ecx7 = 0;
#endif
  f.sse2 = (edx & (1u << 26)) != 0;
  f.ssse3 = (ecx & (1u << 9)) != 0;
  // AVX2 (leaf 7) counts only where XGETBV may be asked (OSXSAVE) and says
  // the system saves the 256-bit registers.
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const unsigned saved = osxsave ? SavedState() : 0;
  f.avx2 = (ebx7 & (1u << 5)) != 0 && (saved & kAvxState) == kAvxState;
  // AVX-512 F and BW (the 64-byte moves) and VBMI (the byte permute).
  f.avx512vbmi = (ebx7 & (1u << 16)) != 0 && (ebx7 & (1u << 30)) != 0 && (ecx7 & (1u << 1)) != 0 &&
                 (saved & kAvx512State) == kAvx512State;
  (void)eax;
  (void)ebx;
#endif
  return f;
}

const Features& Cpu() {
  static const Features features = Probe();
  return features;
}
}  // namespace

bool CpuHasSse2() { return Cpu().sse2; }
bool CpuHasSsse3() { return Cpu().ssse3; }
bool CpuHasAvx2() { return Cpu().avx2; }
bool CpuHasAvx512Vbmi() { return Cpu().avx512vbmi; }

}  // namespace belumira
