#pragma once
// What the processor can run, asked once: the hot copy loops pick their
// variant by it at run time, so one build serves every x86 machine.
namespace belumira {

bool CpuHasSse2();
bool CpuHasSsse3();

}  // namespace belumira
