/*
 * Checks the conversions between setting text and numbers, in both directions. Two tables feed
 * texts to ReadDoubleText and ReadLongText and compare the optional that comes back, where an
 * empty one means the text was refused. ReadFloatText is held to the narrower range of a float.
 * The last test sends floats out through DoubleText and back through ReadFloatText, so writer and
 * reader must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "settings/value_text.h"

using namespace belumira;

namespace {

using belumira::DoubleText;
using belumira::ReadDoubleText;
using belumira::ReadFloatText;
using belumira::ReadLongText;

// Leading blanks and a sign are accepted, and an exponent without digits is dropped, so "1e+"
// reads as 1. A comma ends the number: "1,5" gives 1. The two ends of the range differ: "1e-400"
// becomes 0, while "1e400" is refused.
TEST(ValueText, FloatTextReadsTheLongestLeadingDecimalNumberAndNothingElse) {
  struct Case {
    const char16_t* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {u" 0.25abc", 0.25},
      {u"  \t-5", -5.0},
      {u"+3.5e2x", 350.0},
      {u"1e", 1.0},
      {u"1e+", 1.0},
      {u".5", 0.5},
      {u"5.", 5.0},
      {u"1e-400", 0.0},
      {u"0.35", 0.35},
      {u"1,5", 1.0},
      {u"0", 0.0},
      {u"0.x", 0.0},
      // No decimal number, or a hexadecimal one: absent, not 0.
      {u"abc", std::nullopt},
      {u"", std::nullopt},
      {u"-", std::nullopt},
      {u" .", std::nullopt},
      {u"0x10", std::nullopt},
      {u"-0X1p3", std::nullopt},
      {u" 0x", std::nullopt},
      {u"nan", std::nullopt},
      {u"inf", std::nullopt},
      {u" -INF", std::nullopt},
      {u"Infinity", std::nullopt},
      {u"NaN(1)", std::nullopt},
      {u"1e400", std::nullopt},
      {u"-1e999", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> read = ReadDoubleText(c.text);
    // Must stop the test on a mismatch, because the next line dereferences both optionals after
    // checking only one. The message is the code of the first unit, 0 for the empty text.
    ASSERT_EQ(read.has_value(), c.value.has_value()) << static_cast<int>(c.text[0]);
    if (read) EXPECT_EQ(*read, *c.value);
  }
}

TEST(ValueText, AFloatBeyondItsRangeIsRefusedNotMadeInfinite) {
  EXPECT_FALSE(ReadFloatText(u"1e300").has_value());
  // Just past the lowest float, about -3.4028e38, though a double holds it easily.
  EXPECT_FALSE(ReadFloatText(u"-3.5e38").has_value());
  EXPECT_EQ(ReadFloatText(u"3.4e38").value_or(0.0f), 3.4e38f);
  EXPECT_EQ(ReadFloatText(u"1.7976931348623157e308"), std::nullopt);  // what an unreadable value once became
}

// Reading stops at the first non-digit, so "3.9" gives 3 without rounding. A value one past either
// 32-bit limit is absent, not clamped, and leading zeros do not count towards overflow.
TEST(ValueText, IntegerTextReadsTheLeadingInteger) {
  struct Case {
    const char16_t* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {u"12abc", 12},
      {u" -16777216", -16777216},
      {u"+7", 7},
      {u"0", 0},
      {u"0y", 0},
      // No decimal digits, or a hexadecimal number: absent, not 0.
      {u"abc", std::nullopt},
      {u"", std::nullopt},
      {u"-", std::nullopt},
      {u"0x1F", std::nullopt},
      {u"-0x10", std::nullopt},
      {u"0XFF", std::nullopt},
      {u"2147483647", 2147483647},
      {u"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {u"2147483648", std::nullopt},
      {u"-2147483649", std::nullopt},
      {u"99999999999999999999", std::nullopt},
      {u"0000000000000000000012", 12},
      {u"3.9", 3},
  };
  for (const Case& c : cases) {
    const std::optional<std::int32_t> read = ReadLongText(c.text);
    ASSERT_EQ(read.has_value(), c.value.has_value()) << static_cast<int>(c.text[0]);
    if (read) EXPECT_EQ(*read, *c.value);
  }
}

// Every float a setting can hold comes back as the same 32 bits.
TEST(ValueText, EveryFloatSettingRoundTripsThroughItsText) {
  std::vector<float> values = {0.35f,
                               1.0f / 3.0f,
                               -0.5f,
                               20.0f,
                               5.0f,
                               1e-7f,
                               3.4e38f,
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               0.0f,
                               -0.0f};
  for (int i = 0; i <= 100; ++i) values.push_back(static_cast<float>(i) * 0.01f);   // the sliders' steps
  for (int i = -50; i <= 50; ++i) values.push_back(static_cast<float>(i) * 0.01f);  // the box offsets
  for (int i = 0; i <= 300; ++i) values.push_back(static_cast<float>(i));           // seconds, speeds
  for (float f : values) {
    const std::u16string text = DoubleText(static_cast<double>(f));
    const std::optional<float> back = ReadFloatText(text);
    ASSERT_TRUE(back.has_value()) << f;
    // Compared as bits because == takes -0.0f and 0.0f as equal and would miss a lost sign.
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, &f, 4);
    std::memcpy(&b, &*back, 4);
    EXPECT_EQ(a, b) << f;
  }
  EXPECT_EQ(DoubleText(1.0), u"1");
  EXPECT_EQ(DoubleText(0.5), u"0.5");
  // The text is that of the widened double, hence not "0.35"; narrowing it again gives back 0.35f.
  EXPECT_EQ(DoubleText(static_cast<double>(0.35f)), u"0.3499999940395355");
}

}  // namespace
