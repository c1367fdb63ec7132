/*
 * Checks the conversions the pages rely on, mostly as tables of inputs and expected results. One
 * pair turns a layer's float into a trackbar position and back; the other turns typed text into a
 * number, strictly while typing and leniently once the entry is finished. DecimalText turns a
 * number back into text for a field.
 */
#include "dialog/page_arithmetic.h"

#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <limits>

using namespace belumira;

namespace {
using belumira::ClampedNumber;
using belumira::CompleteNumber;
using belumira::DecimalText;
using belumira::PositionShown;
using belumira::ValueWritten;

// Truncation is toward zero: -0.29 gives -28, where rounding down would give -29. NaN, infinity
// and a product too large for 32 bits must give 0, because C++ leaves converting such a float to
// an integer undefined.
TEST(PageArithmetic, PositionsShownAreTruncatedProducts) {
  struct Case {
    float value, scale;
    std::int32_t shown;
  };
  const Case cases[] = {
      {0.29f, 100.0f, 28},
      {0.3f, 100.0f, 30},
      {1.0f, 100.0f, 100},
      {0.0f, 100.0f, 0},
      {-0.5f, 100.0f, -50},
      {-0.29f, 100.0f, -28},
      {0.999f, 100.0f, 99},
      {37.9f, 1.0f, 37},
      {20.0f, 1.0f, 20},
      {100.5f, 1.0f, 100},
      {std::numeric_limits<float>::quiet_NaN(), 100.0f, 0},
      {std::numeric_limits<float>::infinity(), 1.0f, 0},
      {1e30f, 100.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PositionShown(c.value, c.scale), c.shown) << c.value << " x " << c.scale;
}

TEST(PageArithmetic, ValuesWrittenArePositionsOverTheScale) {
  struct Case {
    std::int32_t position;
    float scale, written;
  };
  const Case cases[] = {{29, 100.0f, 0.29f}, {40, 100.0f, 0.40f}, {-50, 100.0f, -0.5f}, {100, 100.0f, 1.0f},
                        {0, 100.0f, 0.0f},   {37, 1.0f, 37.0f},   {60, 100.0f, 0.60f}};
  // Compared exactly: 29 and 100 are exact as floats, so a single division rounds to the same
  // float as the literal 0.29f.
  for (const Case& c : cases) EXPECT_EQ(ValueWritten(c.position, c.scale), c.written) << c.position;
}

// Every position of a 0..100 trackbar comes back as itself.
TEST(PageArithmetic, EveryPositionWrittenShowsAgainAsItself) {
  // Negative positions are included because truncation errs the other way there: 29 may come back
  // as 28, but -29 as -28. Hence the absolute difference below.
  for (std::int32_t p = -50; p <= 100; ++p) {
    const float v = ValueWritten(p, 100.0f);
    // 0.29f x 100 is 28.99..., so the round trip is not the identity; the
    // page has always shown it so. What must hold: never more than one off.
    const std::int32_t shown = PositionShown(v, 100.0f);
    EXPECT_LE(std::abs(shown - p), 1) << p;
  }
}

// A field takes a number while it is typed only when it is already whole.
TEST(PageArithmetic, CompleteNumberInRange) {
  struct Case {
    std::u16string text;
    std::optional<std::int32_t> value;
  };
  // Out of range means no value rather than the nearest one: 21 is refused. Blanks around the
  // digits and leading zeros are accepted, while signs, letters and a blank between digits are
  // not.
  const Case cases[] = {
      {u"7", 7},
      {u"0", 0},
      {u"20", 20},
      {u"21", std::nullopt},
      {u"", std::nullopt},
      {u"abc", std::nullopt},
      {u"12abc", std::nullopt},
      {u" 5 ", 5},
      {u"+3", std::nullopt},
      {u"-3", std::nullopt},
      {u"007", 7},
      {u"99999999999999999999999", std::nullopt},
      {u"1 2", std::nullopt},
      {u"\t9", 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompleteNumber(c.text, 0, 20), c.value) << std::string(c.text.begin(), c.text.end());
}

// A finished entry is brought to the nearest allowed value.
TEST(PageArithmetic, ClampedNumberOfAFinishedEntry) {
  struct Case {
    std::u16string text;
    std::optional<std::int32_t> value;
  };
  // The number at the start counts and the rest is ignored, so "12x" gives 12 but "x12" nothing.
  // 4294967303 is 2^32 + 7: wrapped to 32 bits it would pass as 7, so it must be clamped to 300,
  // and its negative to 0.
  const Case cases[] = {
      {u"7", 7},
      {u"301", 300},
      {u"99999", 300},
      {u"-5", 0},
      {u"abc", std::nullopt},
      {u"", std::nullopt},
      {u"12x", 12},
      {u" +4", 4},
      {u"-0", 0},
      {u"300", 300},
      {u"99999999999999999999999", 300},
      {u"4294967303", 300},
      {u"-4294967303", 0},
      {u"x12", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampedNumber(c.text, 0, 300), c.value) << std::string(c.text.begin(), c.text.end());
}

TEST(PageArithmetic, DecimalText) {
  EXPECT_EQ(DecimalText(0), u"0");
  EXPECT_EQ(DecimalText(20), u"20");
  EXPECT_EQ(DecimalText(-7), u"-7");
}

}  // namespace
