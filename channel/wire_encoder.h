#pragma once
// The sending side of the wire format: builds the scrambled messages of one
// connection and carries the window offset from one to the next.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "channel/wire_format.h"

namespace belumira {

class WireEncoder {
 public:
  explicit WireEncoder(const wire::KeyBlock& key) : m_key(key) {}

  // The type byte and body, scrambled; the window moves on. Empty when the
  // message would be longer than 511 bytes (nothing moves then).
  std::vector<std::uint8_t> Message(std::uint8_t type, const std::uint8_t* body, std::size_t bodySize);

  std::vector<std::uint8_t> Text(std::string_view utf8) { return TextOfType(wire::TextMessage, utf8); }
  std::vector<std::uint8_t> DeleteText(std::string_view utf8) { return TextOfType(wire::DeleteTextMessage, utf8); }
  std::vector<std::uint8_t> Clear() { return Message(wire::ClearTextMessage, nullptr, 0); }
  std::vector<std::uint8_t> Attach(std::uint32_t windowHandle);
  std::vector<std::uint8_t> Detach() { return Message(wire::DetachMessage, nullptr, 0); }
  // The header; `size` bytes of data follow in the clear, in messages of any
  // length that add up to it.
  std::vector<std::uint8_t> Picture(std::uint32_t width, std::uint32_t height, std::uint32_t size);

  const wire::KeyBlock& Key() const { return m_key; }
  int Offset() const { return m_offset; }

  static constexpr std::size_t kMaxText = wire::kMaxMessage - 1;

 private:
  std::vector<std::uint8_t> TextOfType(std::uint8_t type, std::string_view utf8);

  wire::KeyBlock m_key;
  int m_offset = wire::kStartOffset;
};

}  // namespace belumira
