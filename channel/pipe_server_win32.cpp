#include <windows.h>

#include "base/win_handle.h"
#include "channel/pipe_server.h"

namespace belumira {

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace {

class Win32PipeServer final : public PipeServer {
 public:
  // Manual-reset: a stop stays signalled, so every later wait ends at once.
  Win32PipeServer()
      : m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_io(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  bool Create(InstanceKind kind) override {
    if (!m_stop.Valid() || !m_io.Valid()) return false;
    // Local by design: remote clients are refused at the pipe itself. When
    // none of our instances is open ours must be the first: if another
    // process already owns the name, creation fails rather than letting it
    // take our senders' messages. (Wine does not enforce this flag; Windows
    // does.) Overlapped, so that a wait for a sender or a message can also
    // end on the stop event.
    const DWORD first = kind == InstanceKind::First ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0;
    m_pipe.Reset(CreateNamedPipeW(L"\\\\.\\pipe\\belumira", PIPE_ACCESS_INBOUND | first | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                  PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    if (!m_pipe.Valid()) m_error = GetLastError();
    return m_pipe.Valid();
  }

  std::uint32_t HandleValue() const override {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(m_pipe.Get()));
  }

  ConnectState Connect() override {
    OVERLAPPED ov = Fresh();
    if (!ConnectNamedPipe(m_pipe.Get(), &ov)) {
      switch (const DWORD e = GetLastError()) {
        case ERROR_PIPE_CONNECTED:
          return ConnectState::Connected;
        case ERROR_NO_DATA:
          // The client came and closed before we looked; what it wrote is
          // still in the pipe, so serve it (the reads end with a broken pipe).
          return ConnectState::Connected;
        case ERROR_IO_PENDING:
          break;
        default:
          m_error = e;
          return ConnectState::Failed;
      }
    }
    DWORD bytes = 0, error = 0;
    if (Finish(ov, INFINITE, bytes, error)) return ConnectState::Connected;
    if (error == ERROR_OPERATION_ABORTED) return ConnectState::Woken;
    if (error == ERROR_NO_DATA || error == ERROR_PIPE_CONNECTED) return ConnectState::Connected;
    m_error = error;
    return ConnectState::Failed;
  }

  ReadState Read(std::uint8_t* into, std::size_t max, std::size_t& got, int waitMs) override {
    got = 0;
    const DWORD ask = max > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(max);
    // A read that ran out of time stays pending for the next call: under Wine
    // a cancelled read can lose the part of a long message it already took.
    if (m_reading && (into != m_readInto || ask != m_readAsk)) CancelRead();
    DWORD error = 0;
    if (!m_reading) {
      m_read = Fresh();
      if (ReadFile(m_pipe.Get(), into, ask, nullptr, &m_read) || (error = GetLastError()) == ERROR_IO_PENDING) {
        m_reading = true;
        m_readInto = into;
        m_readAsk = ask;
      }
    }
    if (m_reading) {
      HANDLE both[2] = {m_io.Get(), m_stop.Get()};
      if (WaitForMultipleObjects(2, both, FALSE, waitMs < 0 ? INFINITE : static_cast<DWORD>(waitMs)) != WAIT_OBJECT_0)
        return ReadState::NoData;
      m_reading = false;
      DWORD bytes = 0;
      if (GetOverlappedResult(m_pipe.Get(), &m_read, &bytes, TRUE)) {
        got = bytes;
        return ReadState::Data;
      }
      error = GetLastError();
    }
    switch (error) {
      case ERROR_OPERATION_ABORTED:
        return ReadState::NoData;
      case ERROR_MORE_DATA:
        return ReadState::TooLong;
      case ERROR_BROKEN_PIPE:
      case ERROR_PIPE_NOT_CONNECTED:
      case ERROR_NO_DATA:  // the pipe is being closed
        return ReadState::Closed;
      default:
        m_error = error;
        return ReadState::Failed;
    }
  }

  ~Win32PipeServer() override { Close(); }

  void Disconnect() override {
    CancelRead();
    DisconnectNamedPipe(m_pipe.Get());
  }
  void Close() override {
    CancelRead();
    m_pipe.Reset();
  }
  void Wake() override {
    if (m_stop.Valid()) SetEvent(m_stop.Get());
  }
  std::uint32_t ErrorCode() const override { return m_error; }

 private:
  OVERLAPPED Fresh() {
    ResetEvent(m_io.Get());
    OVERLAPPED ov{};
    ov.hEvent = m_io.Get();
    return ov;
  }

  // Waits for the operation or the stop, at most `waitMs`. An operation still
  // running is cancelled, and in every case it is over before `ov` goes out
  // of scope: the system writes into it until then. True when it completed,
  // also when it completed just as it was being cancelled.
  bool Finish(OVERLAPPED& ov, DWORD waitMs, DWORD& bytes, DWORD& error) {
    HANDLE both[2] = {m_io.Get(), m_stop.Get()};
    if (WaitForMultipleObjects(2, both, FALSE, waitMs) != WAIT_OBJECT_0) CancelIo(m_pipe.Get());
    if (GetOverlappedResult(m_pipe.Get(), &ov, &bytes, TRUE)) return true;
    error = GetLastError();
    return false;
  }

  // The read still pending is over before its buffer may go (the caller's
  // buffer stays put until it is read into or the connection ends).
  void CancelRead() {
    if (!m_reading) return;
    CancelIo(m_pipe.Get());
    DWORD bytes = 0;
    GetOverlappedResult(m_pipe.Get(), &m_read, &bytes, TRUE);
    m_reading = false;
  }

  WinHandle m_stop;
  WinHandle m_io;
  WinHandle m_pipe;
  DWORD m_error = 0;
  OVERLAPPED m_read{};
  bool m_reading = false;
  std::uint8_t* m_readInto = nullptr;
  DWORD m_readAsk = 0;
};

}  // namespace

std::unique_ptr<PipeServer> MakeWin32PipeServer() { return std::make_unique<Win32PipeServer>(); }

}  // namespace belumira
