#pragma once
// A program the scenario starts: run to completion, or in the background
// while frames are drawn. It shares the harness's standard streams.
#include <windows.h>

#include <string>

#include "base/win_handle.h"

namespace belumira {

class ChildProcess {
 public:
  // CreateProcessW of a full command line, in `folder` (empty: the
  // harness's own); throws HostError on failure.
  explicit ChildProcess(const std::wstring& commandLine, const std::wstring& folder = {});
  ~ChildProcess();
  ChildProcess(ChildProcess&&) = default;
  ChildProcess& operator=(ChildProcess&&) = default;

  // Waits at most timeoutMs; on time-out the process is ended and HostError
  // thrown. Returns the exit code.
  unsigned long Wait(unsigned long timeoutMs);
  bool Running() const;
  void Terminate();

 private:
  WinHandle m_process;
};

}  // namespace belumira
