/*
 * Cleans a text in place, then reports the first rule it breaks as a TextProblem, which can be
 * turned into words for the reader. Cleaning comes before checking, so the length limit applies to
 * the trimmed text. Nothing is kept between calls.
 */
#include "tools/web/screen_text.h"

#include <cstdint>

namespace belumira {

bool IsValidUtf8(const std::string& s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the string is refused here, before the loop below would
    // read past it.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<std::uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC, the
      // euro sign.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
    static const std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is indexed by length, so C0 80 gives 0, below 0x80, and is refused.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

TextProblem PrepareScreenText(std::string& text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return TextProblem::Empty;
  }
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
  // IsValidUtf8 accepts a zero byte as ASCII, so it needs its own check.
  if (text.find('\0') != std::string::npos) return TextProblem::ZeroByte;
  if (!IsValidUtf8(text)) return TextProblem::NotUtf8;
  if (text.size() > kMaxScreenText) return TextProblem::TooLong;
  return TextProblem::None;
}

const char* TextProblemText(TextProblem p) {
  switch (p) {
    case TextProblem::None:
      return "";
    case TextProblem::Empty:
      return "the text is empty";
    case TextProblem::TooLong:
      return "the text is longer than 510 bytes of UTF-8";
    case TextProblem::NotUtf8:
      return "the text is not valid UTF-8";
    case TextProblem::ZeroByte:
      return "the text holds a zero character";
  }
  return "";
}

}  // namespace belumira
