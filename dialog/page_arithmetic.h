#pragma once
// The numbers the settings pages show and write: trackbar positions from
// settings, settings from positions, the "Loop last" field's text. Plain
// functions, the same on every thread.
#include <cstdint>
#include <optional>
#include <string>

namespace belumira {

// value x scale truncated toward zero (0.29 x 100 shows 28). A product that
// is not a number or does not fit a trackbar position shows 0.
std::int32_t PositionShown(float value, float scale);
// position / scale as a 32-bit float (29 / 100 writes 0.29f).
float ValueWritten(std::int32_t position, float scale);

// A number field ("Loop last", the rotator's period) takes what is typed
// only once it is a whole value: while the user types "15" the "1" is not
// yet the answer, and "301" on the way to nothing is no period.
constexpr std::int32_t kMaxLoopLast = 20;
constexpr std::int32_t kMaxRotatorPeriod = 300;
// The text is a complete value: decimal digits only (white space around
// allowed) and within min..max.
std::optional<std::int32_t> CompleteNumber(const std::u16string& text, std::int32_t min, std::int32_t max);
// What a finished entry (focus gone, Enter) stands for: its leading decimal
// number, a sign allowed, clamped to min..max (so "99999" is max, "-5" is
// min); nothing when the text holds no number.
std::optional<std::int32_t> ClampedNumber(const std::u16string& text, std::int32_t min, std::int32_t max);
std::u16string DecimalText(std::int32_t value);

}  // namespace belumira
