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
  return static_cast<std::int32_t>(product);  // truncates toward zero
}

float ValueWritten(std::int32_t position, float scale) { return static_cast<float>(position) / scale; }

std::int32_t ParseLoopLast(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  std::int64_t number = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    any = true;
    number = number * 10 + (text[i] - u'0');
    if (number > kMaxLoopLast) return 0;  // out of range however it goes on
  }
  if (!any || (negative && number != 0)) return 0;
  return static_cast<std::int32_t>(number);
}

std::u16string DecimalText(std::int32_t value) {
  const std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace belumira
