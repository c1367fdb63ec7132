#pragma once
// What the processor can run, asked once: the hot copy loops pick their
// variant by it at run time, so one build serves every x86 machine.
namespace belumira {

bool CpuHasSse2();
bool CpuHasSsse3();
// The processor has AVX2 and the system saves the 256-bit registers.
bool CpuHasAvx2();
// The processor has AVX-512 F, BW and VBMI and the system saves the 512-bit
// and mask registers.
bool CpuHasAvx512Vbmi();

}  // namespace belumira
