#pragma once
// The ranges a template value must lie in to be applied. The settings
// themselves, with their types and defaults, are fields of the objects that
// use them (Frame, ImageRotator, CaptureFrame, Ticker and its TextBox, and
// the process-wide InvZOrder). A file may hold anything; these keep a value
// from a file from overflowing a font height, a field or a period, or from
// selecting what does not exist. Each range holds every value the settings
// pages can give.
#include <cstddef>
#include <cstdint>

#include "base/limits.h"

namespace belumira::settings_range {

inline constexpr std::int32_t kFontSizeMin = 1, kFontSizeMax = 1000;        // points
inline constexpr std::int32_t kImageModeMin = 0, kImageModeMax = 2;         // folder, file, pipe
inline constexpr float kRotatorTimeMin = 0.0f, kRotatorTimeMax = 86400.0f;  // seconds
inline constexpr float kTextSpeedMin = 0.0f, kTextSpeedMax = 10000.0f;      // pixels per second
// DeviceIndex: 0 .. the device count - 1; -1 (none) changes nothing.

// Text fields: code units without the terminator.
inline constexpr std::size_t kMaxFontName = 31;

}  // namespace belumira::settings_range
