/*
 * Turns an unhandled exception in the process into one FAILED line on standard output and then
 * ends the process. Installation keeps the caller's pointer rather than a copy of the text, so the
 * filter prints whatever the string holds when the crash comes, or "host" if it is empty.
 */
#include "tools/host/crash_report.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace belumira {

namespace {
const std::string* g_currentLine = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info != nullptr ? info->ExceptionRecord : nullptr;
  // The module the faulting code belongs to, if any: code in freed memory or
  // in an unloaded library belongs to none.
  char where[MAX_PATH + 32] = "in no module";
  HMODULE module = nullptr;
  // A module's handle is its load address, so a fault at 0x10001234 in a module loaded at
  // 0x10000000 prints +0x1234. The reference count is left unchanged, so there is nothing to free.
  if (r != nullptr &&
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCSTR>(r->ExceptionAddress), &module)) {
    char name[MAX_PATH] = {};
    GetModuleFileNameA(module, name, MAX_PATH);
    const char* base = std::strrchr(name, '\\');
    std::snprintf(where, sizeof where, "in %s+0x%lX", base != nullptr ? base + 1 : name,
                  static_cast<unsigned long>(static_cast<const char*>(r->ExceptionAddress) -
                                             reinterpret_cast<const char*>(module)));
  }
  std::printf("FAILED %s: the process crashed: exception 0x%08lX at %p (%s)\n",
              g_currentLine != nullptr && !g_currentLine->empty() ? g_currentLine->c_str() : "host",
              r != nullptr ? static_cast<unsigned long>(r->ExceptionCode) : 0ul,
              r != nullptr ? r->ExceptionAddress : nullptr, where);
  // TerminateProcess does not flush C streams, so without this the line could be lost.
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
