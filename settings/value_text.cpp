/*
 * Converts UTF-16 text to finite numbers and numbers back to text, without consulting the process
 * locale. The readers skip white space, take an optional sign and the leading ASCII digits, and
 * ignore what follows the number; an empty optional means refusal. ReadFloatText narrows the
 * result of ReadDoubleText, so both share one grammar, while ReadLongText has its own integer
 * loop. No state is kept between calls.
 */
#include "settings/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace belumira {
namespace {

// iswspace in the C locale.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::size_t SkipSpace(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  return i;
}

// "0x" or "0X": a hexadecimal number follows.
bool IsHexStart(const std::u16string& text, std::size_t i) {
  return i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X');
}

// Folds the text to lower case but not word, so word must be given in lower case. It matches a
// prefix: "Infinity" starts with "inf".
bool StartsWithWordAt(const std::u16string& text, std::size_t i, const char* word) {
  for (; *word != '\0'; ++word, ++i) {
    if (i >= text.size()) return false;
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(*word)) return false;
  }
  return true;
}

// The power of ten of a decimal number's first significant digit, roughly:
// negative for numbers below 1.
long long DecimalMagnitude(const std::string& number) {
  std::size_t i = number[0] == '-' ? 1 : 0;
  long long magnitude = 0;
  bool significant = false;
  for (; i < number.size() && number[i] != '.' && number[i] != 'e'; ++i) {
    if (number[i] != '0') significant = true;
    if (significant) ++magnitude;
  }
  // With a zero integer part, the zeros after the point count downwards: "0.001e2" gives -3 here,
  // and the exponent then makes it -1.
  if (!significant) {
    magnitude = 0;
    if (i < number.size() && number[i] == '.') {
      for (++i; i < number.size() && number[i] == '0'; ++i) --magnitude;
      if (i < number.size() && number[i] != 'e') --magnitude;
    }
  }
  while (i < number.size() && number[i] != 'e') ++i;
  if (i < number.size()) {
    long long exponent = 0;
    std::size_t j = i + 1;
    const bool negative = j < number.size() && number[j] == '-';
    if (j < number.size() && (number[j] == '-' || number[j] == '+')) ++j;
    // The cap keeps a very long exponent from overflowing, while staying far outside the range of
    // a double.
    for (; j < number.size(); ++j) exponent = std::min<long long>(exponent * 10 + (number[j] - '0'), 1000000);
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude;
}

}  // namespace

std::optional<double> ReadDoubleText(const std::u16string& text) {
  std::size_t i = SkipSpace(text);
  std::string number;
  // from_chars accepts a leading minus but no plus, so a plus is skipped and not copied.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') number += '-';
    ++i;
  }
  // What wcstod would read as infinity or NaN is no finite number, and a
  // hexadecimal number (which wcstod reads too) is no decimal one.
  if (StartsWithWordAt(text, i, "inf") || StartsWithWordAt(text, i, "nan") || IsHexStart(text, i)) return std::nullopt;
  // Counts digits on both sides of the point, so "5." and ".5" are numbers while a lone "." is
  // refused.
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) number += static_cast<char>(text[i++]), ++digits;
  if (i < text.size() && text[i] == u'.') {
    number += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) number += static_cast<char>(text[i++]), ++digits;
  }
  if (digits == 0) return std::nullopt;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    // The exponent is gathered apart and added only once a digit is seen: "5e+" stays "5", which
    // from_chars can then consume to its end.
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) exponent += static_cast<char>(text[j++]);
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) exponent += static_cast<char>(text[j++]);
      number += exponent;
    }
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // For example, "123.4e-400" has magnitude 3 - 400 = -397 and becomes 0; "1e999" has 1000 and is
  // refused.
  if (error == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike; wcstod reads a number
    // too small for a double as 0. Tell them apart by the decimal magnitude.
    return DecimalMagnitude(number) < 0 ? std::optional<double>(0.0) : std::nullopt;
  }
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<float> ReadFloatText(const std::u16string& text) {
  const std::optional<double> value = ReadDoubleText(text);
  if (!value) return std::nullopt;
  // The range is tested before the cast, since converting a double beyond the float range is
  // undefined behaviour.
  if (std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(*value);
}

std::optional<std::int32_t> ReadLongText(const std::u16string& text) {
  std::size_t i = SkipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (IsHexStart(text, i)) return std::nullopt;
  std::int64_t value = 0;
  bool any = false;
  while (i < text.size() && IsDigit(text[i])) {
    any = true;
    value = value * 10 + (text[i++] - u'0');
    // Tested after each digit, so value is at most 2^32 before the next multiplication and cannot
    // overflow 64 bits, however many digits come.
    if (value > std::int64_t{1} << 32) return std::nullopt;  // far beyond 32 bits
  }
  if (!any) return std::nullopt;
  // Negating in 64 bits lets "-2147483648" through, though 2147483648 without the sign is refused
  // below.
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::u16string DoubleText(double value) {
  char buffer[64];
  // The shortest form is plain ASCII, so the iterator constructor below can widen it character by
  // character.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return u"0";
  return std::u16string(buffer, end);
}

std::u16string LongText(std::int32_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    // Pairs are tested first, so the next branch sees only unpaired surrogates. D83D DE00 gives
    // 0x10000 + 0xF400 + 0x200 = 0x1F600, and ++i consumes the second unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace belumira
