#include "tools/host/child_process.h"

#include <cstdio>
#include <vector>

#include "tools/host/host_error.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {
// Every child joins one job that ends them all when the harness ends, however
// it ends (the watchdog's stop included): a child left running would keep the
// wineserver, and whoever waits for it, busy for ever.
HANDLE ChildJob() {
  static WinHandle job = [] {
    WinHandle j(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (j.Valid()) SetInformationJobObject(j.Get(), JobObjectExtendedLimitInformation, &info, sizeof info);
    return j;
  }();
  return job.Get();
}
}  // namespace

ChildProcess::ChildProcess(const std::wstring& commandLine, const std::wstring& folder) {
  // CreateProcessW may write into the command line buffer.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    throw HostError("CreateProcessW(" + Narrow(commandLine) + ") failed: " + Win32ErrorText(GetLastError()));
  m_process.Reset(pi.hProcess);
  WinHandle thread(pi.hThread);
  // Into the job before it runs, so that nothing it starts escapes either.
  if (HANDLE job = ChildJob(); job != nullptr && !AssignProcessToJobObject(job, m_process.Get()))
    std::printf("  (the child could not join the harness's job: %s)\n", Win32ErrorText(GetLastError()).c_str());
  ResumeThread(thread.Get());
}

ChildProcess::~ChildProcess() {
  // A background program left running must not outlive the scenario.
  if (m_process.Valid() && Running()) Terminate();
}

unsigned long ChildProcess::Wait(unsigned long timeoutMs) {
  const DWORD r = WaitForSingleObject(m_process.Get(), timeoutMs);
  if (r == WAIT_TIMEOUT) {
    Terminate();
    throw HostError("the process did not end within " + std::to_string(timeoutMs) + " ms (ended it)");
  }
  if (r != WAIT_OBJECT_0) throw HostError("WaitForSingleObject failed: " + Win32ErrorText(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(m_process.Get(), &code)) throw HostError("GetExitCodeProcess failed");
  return code;
}

bool ChildProcess::Running() const { return WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT; }

void ChildProcess::Terminate() {
  TerminateProcess(m_process.Get(), 9);
  WaitForSingleObject(m_process.Get(), 5000);
}

}  // namespace belumira
