#pragma once
// The sender's end of the plug-in's pipe: write-only, one WriteFile per
// message (the pipe keeps message boundaries).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/win_handle.h"

namespace belumira {

class PipeClient {
 public:
  enum class OpenResult { Connected, NotFound, Busy, Failed };

  // Opens `name`, waiting up to `waitMs` while every instance is busy (or
  // briefly absent between two senders). The server cannot impersonate us.
  OpenResult Open(const std::wstring& name, DWORD waitMs);
  DWORD LastError() const { return m_lastError; }

  bool Write(const std::uint8_t* bytes, std::size_t n);
  bool Write(const std::vector<std::uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
  // Waits until the plug-in has read everything, then closes.
  void Finish();

 private:
  WinHandle m_pipe;
  DWORD m_lastError = 0;
};

}  // namespace belumira
