#include <windows.h>

#include "channel/pipe_server.h"
#include "base/win_handle.h"

namespace belumira {

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace {

class Win32PipeServer final : public PipeServer {
 public:
  bool Create() override {
    // Local by design: remote clients are refused at the pipe itself. We
    // close each instance before making the next, so ours is always the
    // first: if another process already owns the name, creation fails rather
    // than letting it take our senders' messages. (Wine does not enforce
    // this flag; Windows does.)
    m_pipe.Reset(CreateNamedPipeW(L"\\\\.\\pipe\\belumira", PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                  PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    return m_pipe.Valid();
  }

  std::uint32_t HandleValue() const override {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_pipe.Get()));
  }

  ConnectState Connect() override {
    // In no-wait mode the answer is always in the last error.
    if (ConnectNamedPipe(m_pipe.Get(), nullptr)) return ConnectState::Connected;
    switch (GetLastError()) {
      case ERROR_PIPE_LISTENING:
        return ConnectState::Listening;
      case ERROR_PIPE_CONNECTED:
        return ConnectState::Connected;
      case ERROR_NO_DATA:
        // The client came and closed before we looked; what it wrote is still
        // in the pipe, so serve it (the reads end with a broken pipe).
        return ConnectState::Connected;
      default:
        return ConnectState::Failed;
    }
  }

  ReadState Read(std::uint8_t* into, std::size_t max, std::size_t& got) override {
    got = 0;
    DWORD read = 0;
    const DWORD ask = max > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(max);
    if (ReadFile(m_pipe.Get(), into, ask, &read, nullptr)) {
      got = read;
      return ReadState::Data;
    }
    return GetLastError() == ERROR_NO_DATA ? ReadState::NoData : ReadState::Failed;
  }

  void Disconnect() override { DisconnectNamedPipe(m_pipe.Get()); }
  void Close() override { m_pipe.Reset(); }

 private:
  WinHandle m_pipe;
};

}  // namespace

std::unique_ptr<PipeServer> MakeWin32PipeServer() { return std::make_unique<Win32PipeServer>(); }

}  // namespace belumira
