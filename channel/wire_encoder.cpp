/*
 * Builds outgoing messages as a type byte plus body and XORs them with the key window at the
 * current offset. Text, attach and picture builders all end in Message, which moves that offset,
 * so messages must go out in the order they were built.
 */
#include "channel/wire_encoder.h"

namespace belumira {

std::vector<std::uint8_t> WireEncoder::Message(std::uint8_t type, const std::uint8_t* body, std::size_t bodySize) {
  if (bodySize + 1 > wire::kMaxMessage) return {};
  std::vector<std::uint8_t> out;
  out.reserve(bodySize + 1);
  out.push_back(type);
  if (bodySize != 0) out.insert(out.end(), body, body + bodySize);
  wire::Scramble(m_key, m_offset, out.data(), out.size());
  // Must come after Scramble: the offset derives from the scrambled byte, so 250 gives 4.
  m_offset = wire::NextOffset(out.back());
  return out;
}

std::vector<std::uint8_t> WireEncoder::TextOfType(std::uint8_t type, std::string_view utf8) {
  return Message(type, reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
}

std::vector<std::uint8_t> WireEncoder::Attach(std::uint32_t windowHandle) {
  std::uint8_t body[4];
  wire::WriteLE32(body, windowHandle);
  return Message(wire::AttachMessage, body, sizeof body);
}

std::vector<std::uint8_t> WireEncoder::Picture(std::uint32_t width, std::uint32_t height, std::uint32_t size) {
  std::uint8_t body[12];
  wire::WriteLE32(body, width);
  wire::WriteLE32(body + 4, height);
  wire::WriteLE32(body + 8, size);
  return Message(wire::PictureMessage, body, sizeof body);
}

}  // namespace belumira
