#pragma once
// A sender's end of the plug-in's pipe: write-only, one Write per message
// (the pipe keeps message boundaries). The command-line sender and the web
// sender use the Windows backend; tests put a fake behind it.
//
// Threads: one object is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace belumira {

class PipeClient {
 public:
  enum class OpenResult { Connected, NotFound, Busy, Failed };

  virtual ~PipeClient() = default;
  // Opens the pipe, waiting up to `waitMs` while every instance is busy (or
  // briefly absent between two senders).
  virtual OpenResult Open(std::uint32_t waitMs) = 0;
  // The system's error code of the last failure.
  virtual std::uint32_t LastError() const = 0;
  virtual bool Write(const std::uint8_t* bytes, std::size_t n) = 0;
  bool Write(const std::vector<std::uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
  // Waits until the plug-in has read everything, then closes.
  virtual void Finish() = 0;
  // Whether the pipe exists right now (the effect runs), without connecting:
  // a connection that sends nothing would cost the plug-in a pipe instance.
  virtual bool Present() = 0;
};

// Fills `n` bytes from the system's random source; false when it fails.
bool RandomBytes(std::uint8_t* out, std::size_t n);

}  // namespace belumira
