#include "tools/host/crash_report.h"

#include <windows.h>

#include <cstdio>

namespace belumira {

namespace {
const std::string* g_currentLine = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info != nullptr ? info->ExceptionRecord : nullptr;
  std::printf("FAILED %s: the process crashed: exception 0x%08lX at %p\n",
              g_currentLine != nullptr && !g_currentLine->empty() ? g_currentLine->c_str() : "host",
              r != nullptr ? static_cast<unsigned long>(r->ExceptionCode) : 0ul, r != nullptr ? r->ExceptionAddress : nullptr);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), 4);
  return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

void InstallCrashReport(const std::string* currentLine) {
  g_currentLine = currentLine;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(ReportCrash);
}

}  // namespace belumira
