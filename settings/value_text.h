#pragma once
// The text forms of template values. Reading follows the C library's
// wide-character conversions in the C locale (leading white space skipped,
// the longest leading decimal number taken), with these differences: a text
// without a decimal number ("abc", empty), a hexadecimal number ("0x1F"),
// and a value that is not a finite number of its type ("nan", "inf", 1e999,
// a float beyond the 32-bit range, an integer beyond 32 bits) are refused,
// so the caller keeps the live value (and logs it).
// Writing is done here, in the C locale, rather than by the DOM, so every
// backend writes the same digits: the shortest text that reads back as the
// same double, and so as the same 32-bit float it was widened from.
#include <cstdint>
#include <optional>
#include <string>

namespace belumira {

std::optional<double> ReadDoubleText(const std::u16string& text);
// A 32-bit float's value: also refused when the double does not fit a float.
std::optional<float> ReadFloatText(const std::u16string& text);
std::optional<std::int32_t> ReadLongText(const std::u16string& text);

std::u16string DoubleText(double value);
std::u16string LongText(std::int32_t value);

// UTF-16 to UTF-8, for log lines; unpaired surrogates become U+FFFD.
std::string Utf8(const std::u16string& text);

}  // namespace belumira
