#include "dialog/page_arithmetic.h"

#include <cmath>

namespace belumira {

std::int32_t PositionShown(float value, float scale) {
  // In double: 0.29f x 100 is 28.9999992 there, but rounds up to 29 in
  // float, and the page has always shown 28.
  const double product = static_cast<double>(value) * static_cast<double>(scale);
  // Trackbar positions are small; anything beyond this is no position.
  constexpr double kLimit = 1.0e6;
  if (!(product > -kLimit && product < kLimit)) return 0;  // also NaN
  return static_cast<std::int32_t>(product);               // truncates toward zero
}

float ValueWritten(std::int32_t position, float scale) { return static_cast<float>(position) / scale; }

namespace {
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
}  // namespace

std::optional<std::int32_t> CompleteNumber(const std::u16string& text, std::int32_t min, std::int32_t max) {
  std::size_t i = 0, end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  if (i == end) return std::nullopt;
  std::int64_t number = 0;
  for (; i < end; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    number = number * 10 + (text[i] - u'0');
    if (number > max) return std::nullopt;
  }
  if (number < min) return std::nullopt;
  return static_cast<std::int32_t>(number);
}

std::optional<std::int32_t> ClampedNumber(const std::u16string& text, std::int32_t min, std::int32_t max) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  std::int64_t number = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    any = true;
    // Past max it stays past max, however long it goes on.
    if (number <= max) number = number * 10 + (text[i] - u'0');
  }
  if (!any) return std::nullopt;
  if (negative) number = -number;
  if (number < min) return min;
  if (number > max) return max;
  return static_cast<std::int32_t>(number);
}

std::u16string DecimalText(std::int32_t value) {
  const std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace belumira
