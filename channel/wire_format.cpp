/*
 * Holds the byte-level helpers of the wire format: the XOR with a repeating key window,
 * little-endian integers and UTF-8 decoding. They keep no state, so the caller carries the window
 * offset between messages and supplies an output buffer large enough for the converted text.
 */
#include "channel/wire_format.h"

namespace belumira {

namespace wire {

void Scramble(const KeyBlock& key, int offset, std::uint8_t* bytes, std::size_t n) {
  const std::uint8_t* window = key.data() + offset;
  for (std::size_t i = 0; i < n; ++i) bytes[i] ^= window[i % kWindowSize];
}

std::uint32_t ReadLE32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {
constexpr char16_t kReplacement = 0xFFFD;

bool InRange(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }
}  // namespace

std::size_t Utf8ToUtf16(const std::uint8_t* in, std::size_t n, char16_t* out) {
  std::size_t i = 0;
  std::size_t w = 0;
  while (i < n) {
    const std::uint8_t lead = in[i];
    if (lead < 0x80) {
      out[w++] = lead;
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte; the range excludes
    // overlong forms, surrogates and code points above U+10FFFF.
    std::size_t length = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // 0xED has to be tested before the 0xE1 to 0xEF range, which contains it and would lose its
    // narrower second byte.
    if (InRange(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3;
      lo = 0xA0;
    } else if (lead == 0xED) {
      length = 3;
      hi = 0x9F;
    } else if (InRange(lead, 0xE1, 0xEF)) {
      length = 3;
    } else if (lead == 0xF0) {
      length = 4;
      lo = 0x90;
    } else if (lead == 0xF4) {
      length = 4;
      hi = 0x8F;
    } else if (InRange(lead, 0xF1, 0xF3)) {
      length = 4;
    }
    if (length == 0) {  // a stray continuation byte or a lead that never starts a sequence
      out[w++] = kReplacement;
      ++i;
      continue;
    }
    // Keeps the lead's payload bits: five for length 2, four for 3, three for 4.
    std::uint32_t cp = lead & (0xFF >> (length + 1));
    std::size_t used = 1;
    bool complete = true;
    for (; used < length; ++used) {
      if (i + used >= n) {
        complete = false;
        break;
      }
      const std::uint8_t b = in[i + used];
      const bool ok = used == 1 ? InRange(b, lo, hi) : InRange(b, 0x80, 0xBF);
      if (!ok) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    // Skips only the accepted bytes, at least the lead, so the breaking byte is decoded afresh: E2
    // 82 41 gives U+FFFD, then "A".
    i += used;
    if (!complete) {
      out[w++] = kReplacement;  // the maximal subpart so far, not the byte that broke it
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
      out[w++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[w++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[w++] = static_cast<char16_t>(cp);
    }
  }
  return w;
}

}  // namespace wire

}  // namespace belumira
