#pragma once
// The pipe's wire format, shared by the plug-in's server and by every sender.
// A connection starts with a 256-byte key block in the clear; every later
// message (1 to 511 bytes) is XORed with a 10-byte window of the key block.
// The window starts at kStartOffset and then moves to the last byte of each
// scrambled message as it travelled, modulo 246. Picture data follows a
// picture message in the clear and moves nothing.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/limits.h"

namespace belumira {

namespace wire {

constexpr std::size_t kKeyBlockSize = 256;
constexpr std::size_t kWindowSize = 10;
constexpr int kOffsetModulus = 246;  // so offset + 9 stays inside the key block
// Where the window starts for the first scrambled message of a connection.
// Senders must use the same value.
constexpr int kStartOffset = 0;
constexpr std::size_t kMaxMessage = 511;     // longest scrambled message
constexpr std::size_t kReceiveBuffer = 512;  // a read of this many is too long
// Pictures above kMaxPictureBytesOnWire (base/limits.h) are refused: the
// size comes from the sender and the host is a 32-bit process.

enum MessageType : std::uint8_t {
  TextMessage = 0,        // UTF-8 text
  AttachMessage = 1,      // 32-bit window handle, little-endian
  DetachMessage = 2,      // no body
  PictureMessage = 3,     // width, height, size: 32-bit little-endian each
  DeleteTextMessage = 4,  // UTF-8 text
  ClearTextMessage = 5,   // no body
};

using KeyBlock = std::array<std::uint8_t, kKeyBlockSize>;

// XORs `n` bytes with the window at `offset` (0..245); its own inverse.
void Scramble(const KeyBlock& key, int offset, std::uint8_t* bytes, std::size_t n);
// The window offset after a message whose last byte on the pipe was `last`.
inline int NextOffset(std::uint8_t lastOnThePipe) { return lastOnThePipe % kOffsetModulus; }

// Little-endian 32-bit read and write.
std::uint32_t ReadLE32(const std::uint8_t* p);
void WriteLE32(std::uint8_t* p, std::uint32_t v);

// Converts `n` bytes of UTF-8 to UTF-16. Ill-formed input becomes U+FFFD, one
// per maximal ill-formed subsequence; so never more than `n` code units are
// written. Returns the count written (no terminator).
std::size_t Utf8ToUtf16(const std::uint8_t* in, std::size_t n, char16_t* out);

}  // namespace wire

}  // namespace belumira
