#pragma once
// The server end of the plug-in's named pipe, one instance at a time, shaped
// after the Win32 calls the channel makes: create, connect without waiting,
// read without waiting, disconnect, close. Used by the channel's thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace belumira {

class PipeServer {
 public:
  enum class ConnectState {
    Listening,   // no client yet
    Connected,   // a client is there (or was, and its data may still wait)
    Failed,      // any other answer
  };
  enum class ReadState {
    Data,    // one whole message of `got` bytes (at most `max`)
    NoData,  // nothing to read now
    Failed,  // disconnected client, a message longer than `max`, any other error
  };

  virtual ~PipeServer() = default;
  // A new inbound, message-mode, non-blocking instance of the pipe.
  virtual bool Create() = 0;
  // The instance's handle value, for the log.
  virtual std::uint32_t HandleValue() const = 0;
  virtual ConnectState Connect() = 0;
  virtual ReadState Read(std::uint8_t* into, std::size_t max, std::size_t& got) = 0;
  virtual void Disconnect() = 0;
  virtual void Close() = 0;
};

// The plug-in's pipe "\\.\pipe\belumira" (Windows builds only).
std::unique_ptr<PipeServer> MakeWin32PipeServer();

}  // namespace belumira
