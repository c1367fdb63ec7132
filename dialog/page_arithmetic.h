#pragma once
// The numbers the settings pages show and write: trackbar positions from
// settings, settings from positions, the "Loop last" field's text. Plain
// functions, the same on every thread.
#include <cstdint>
#include <string>

namespace belumira {

// value x scale truncated toward zero (0.29 x 100 shows 28). A product that
// is not a number or does not fit a trackbar position shows 0.
std::int32_t PositionShown(float value, float scale);
// position / scale as a 32-bit float (29 / 100 writes 0.29f).
float ValueWritten(std::int32_t position, float scale);

// The "Loop last" count a field's text stands for: its leading decimal
// number (white space and a sign allowed before it, anything after it
// ignored); no number, a number outside 0..kMaxLoopLast, or one too long to
// parse gives 0.
constexpr std::int32_t kMaxLoopLast = 20;
std::int32_t ParseLoopLast(const std::u16string& text);
std::u16string DecimalText(std::int32_t value);

}  // namespace belumira
