#pragma once
// One connection's worth of sending: the fresh key block first, then each
// request scrambled by the connection's WireEncoder, picture data in the
// clear in chunks. Shared by the command-line and the web sender.
//
// Threads: used by one thread at a time, like its PipeClient.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "channel/wire_encoder.h"
#include "tools/pipe/pipe_client.h"

namespace belumira {

class PipeWriter {
 public:
  PipeWriter(PipeClient& pipe, const wire::KeyBlock& key) : m_pipe(pipe), m_encoder(key) {}

  // Every call returns false when the pipe broke (PipeClient::LastError).
  bool KeyBlock() { return m_pipe.Write(m_encoder.Key().data(), m_encoder.Key().size()); }
  // False also for a text over WireEncoder::kMaxText bytes (nothing written).
  bool Text(std::string_view utf8) { return WriteMessage(m_encoder.Text(utf8)); }
  bool DeleteText(std::string_view utf8) { return WriteMessage(m_encoder.DeleteText(utf8)); }
  bool Clear() { return m_pipe.Write(m_encoder.Clear()); }
  bool Attach(std::uint32_t windowHandle) { return m_pipe.Write(m_encoder.Attach(windowHandle)); }
  bool Detach() { return m_pipe.Write(m_encoder.Detach()); }
  // The header for `size` bytes, then the first `send` of `data` (all of it
  // unless a test wants a sender that hangs up midway).
  bool Picture(std::uint32_t width, std::uint32_t height, const std::uint8_t* data, std::size_t size,
               std::size_t chunk = kDefaultChunk);
  bool PartialPicture(const std::uint8_t* data, std::size_t size, std::size_t send, std::size_t chunk = kDefaultChunk);

  static constexpr std::size_t kDefaultChunk = 65536;

 private:
  bool WriteMessage(const std::vector<std::uint8_t>& bytes) { return !bytes.empty() && m_pipe.Write(bytes); }
  bool Data(const std::uint8_t* data, std::size_t bytes, std::size_t chunk);

  PipeClient& m_pipe;
  WireEncoder m_encoder;
};

}  // namespace belumira
