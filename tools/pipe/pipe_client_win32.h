/*
 * Keeps a pipe's name and the one handle that Open fills, Write uses and Finish closes.
 */
#pragma once
// The Windows backend of PipeClient: CreateFileW on the named pipe.
#include <windows.h>

#include <string>

#include "base/win_handle.h"
#include "tools/pipe/pipe_client.h"

namespace belumira {

class PipeClientWin32 final : public PipeClient {
 public:
  explicit PipeClientWin32(std::wstring name) : m_name(std::move(name)) {}

  OpenResult Open(std::uint32_t waitMs) override;
  std::uint32_t LastError() const override { return m_lastError; }
  // Hides the base's vector overload, which the using line brings back.
  bool Write(const std::uint8_t* bytes, std::size_t n) override;
  using PipeClient::Write;
  void Finish() override;
  bool Present() override;

 private:
  std::wstring m_name;
  WinHandle m_pipe;
  // Success does not reset it.
  DWORD m_lastError = 0;
};

}  // namespace belumira
