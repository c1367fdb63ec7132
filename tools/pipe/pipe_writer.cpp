/*
 * Sends a picture as an encoded header followed by its raw bytes in chunks, stopping at the first
 * failed write.
 */
#include "tools/pipe/pipe_writer.h"

namespace belumira {

bool PipeWriter::Picture(std::uint32_t width, std::uint32_t height, const std::uint8_t* data, std::size_t size,
                         std::size_t chunk) {
  // A chunk of 0 would keep Data's loop from advancing.
  if (size > kMaxPictureBytesOnWire || chunk == 0) return false;
  return m_pipe.Write(m_encoder.Picture(width, height, static_cast<std::uint32_t>(size))) && Data(data, size, chunk);
}

bool PipeWriter::PartialPicture(const std::uint8_t* data, std::size_t size, std::size_t send, std::size_t chunk) {
  if (size > kMaxPictureBytesOnWire || send > size || chunk == 0) return false;
  // The header announces the full size although only `send` bytes follow.
  return m_pipe.Write(m_encoder.Picture(0, 0, static_cast<std::uint32_t>(size))) && Data(data, send, chunk);
}

bool PipeWriter::Data(const std::uint8_t* data, std::size_t bytes, std::size_t chunk) {
  for (std::size_t at = 0; at < bytes; at += chunk) {
    // 150000 bytes in chunks of 65536 go out as 65536, 65536 and 18928.
    const std::size_t n = bytes - at < chunk ? bytes - at : chunk;
    if (!m_pipe.Write(data + at, n)) return false;
  }
  return true;
}

}  // namespace belumira
