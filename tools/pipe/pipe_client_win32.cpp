#include "tools/pipe/pipe_client_win32.h"

namespace belumira {

namespace {
// The server closes its instance after each sender and makes a new one a
// moment later; a sender arriving in that gap sees no pipe at all.
constexpr DWORD kRecreateGraceMs = 1000;
}  // namespace

PipeClient::OpenResult PipeClientWin32::Open(std::uint32_t waitMs) {
  const std::wstring& name = m_name;
  const ULONGLONG start = GetTickCount64();
  bool seenBusy = false;
  for (;;) {
    // Identification level: a process squatting the name can learn who we
    // are but cannot act as us.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      m_pipe.Reset(h);
      return OpenResult::Connected;
    }
    m_lastError = GetLastError();
    const ULONGLONG elapsed = GetTickCount64() - start;
    if (m_lastError == ERROR_PIPE_BUSY) {
      seenBusy = true;
      if (elapsed >= waitMs) return OpenResult::Busy;
      const DWORD left = static_cast<DWORD>(waitMs - elapsed);
      if (!WaitNamedPipeW(name.c_str(), left < 1000 ? left : 1000)) Sleep(20);
      continue;
    }
    if (m_lastError == ERROR_FILE_NOT_FOUND) {
      const DWORD limit = seenBusy ? waitMs : (waitMs < kRecreateGraceMs ? waitMs : kRecreateGraceMs);
      if (elapsed >= limit) return seenBusy ? OpenResult::Busy : OpenResult::NotFound;
      Sleep(20);
      continue;
    }
    return OpenResult::Failed;
  }
}

bool PipeClientWin32::Write(const std::uint8_t* bytes, std::size_t n) {
  DWORD written = 0;
  if (!WriteFile(m_pipe.Get(), bytes, static_cast<DWORD>(n), &written, nullptr) || written != n) {
    m_lastError = GetLastError();
    return false;
  }
  return true;
}

void PipeClientWin32::Finish() {
  if (!m_pipe.Valid()) return;
  // Everything written is in the pipe; closing now could drop what the
  // plug-in has not read yet.
  FlushFileBuffers(m_pipe.Get());
  m_pipe.Reset();
}

bool PipeClientWin32::Present() {
  // WaitNamedPipeW tells "no such pipe" apart from "there, maybe busy"
  // without taking an instance (a time-out of 0 would mean the default).
  if (WaitNamedPipeW(m_name.c_str(), 1)) return true;
  m_lastError = GetLastError();
  return m_lastError != ERROR_FILE_NOT_FOUND && m_lastError != ERROR_BAD_PATHNAME;
}

}  // namespace belumira
