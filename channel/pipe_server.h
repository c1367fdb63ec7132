#pragma once
// One server-end instance of the plug-in's named pipe (the channel holds one
// per sender it serves at once), shaped after the Win32 calls the channel
// makes: create, connect, read, disconnect, close. Connect and Read wait (a connect for as long as it takes, a read up
// to a bound) and Wake cuts any wait short, so the thread needs no polling
// nap to see a sender or a stop. Used by the channel's thread only, except
// Wake, which any thread may call.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace belumira {

class PipeServer {
 public:
  enum class ConnectState {
    Connected,  // a client is there (or was, and its data may still wait)
    Woken,      // Wake() was called; no client
    Failed,     // any other answer; ErrorCode() says which
  };
  enum class ReadState {
    Data,     // one whole message of `got` bytes (at most `max`)
    NoData,   // nothing arrived within the wait, or Wake() was called
    Closed,   // the client hung up (everything it wrote has been read)
    TooLong,  // the message is longer than `max`
    Failed,   // any other error; ErrorCode() says which
  };

  enum class InstanceKind {
    First,    // no other instance of ours is open: the name must be free
    Another,  // beside instances of ours that are open
  };

  virtual ~PipeServer() = default;
  // A new inbound, message-mode instance of the pipe.
  virtual bool Create(InstanceKind kind) = 0;
  // The instance's handle value, for the log.
  virtual std::uint32_t HandleValue() const = 0;
  // Waits for a client, or until Wake().
  virtual ConnectState Connect() = 0;
  // Waits up to `waitMs` for the next message (or until Wake()). A read
  // that comes back with NoData may still be under way into `into`: the
  // buffer must stay valid until the next Read with the same buffer, or
  // Disconnect or Close, which end it.
  virtual ReadState Read(std::uint8_t* into, std::size_t max, std::size_t& got, int waitMs) = 0;
  virtual void Disconnect() = 0;
  virtual void Close() = 0;
  // Ends the current and every later wait at once (a stop); any thread.
  virtual void Wake() = 0;
  // The platform's error code of the last Failed answer, for the log.
  virtual std::uint32_t ErrorCode() const = 0;
};

// The plug-in's pipe "\\.\pipe\belumira" (Windows builds only).
std::unique_ptr<PipeServer> MakeWin32PipeServer();

}  // namespace belumira
