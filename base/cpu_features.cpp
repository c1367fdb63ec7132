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
};

Features Probe() {
  Features f;
#if BELUMIRA_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(_MSC_VER)
  int regs[4] = {0, 0, 0, 0};
  __cpuid(regs, 1);
  ecx = static_cast<unsigned>(regs[2]);
  edx = static_cast<unsigned>(regs[3]);
#else
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return f;
#endif
  f.sse2 = (edx & (1u << 26)) != 0;
  f.ssse3 = (ecx & (1u << 9)) != 0;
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

}  // namespace belumira
