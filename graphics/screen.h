#pragma once
// The screen's vertical pixels per inch (LOGPIXELSY of the screen's device
// context), from which font sizes in points become pixels. Asked without a
// device: fonts are sized before the host hands one over. The one place the
// plug-in reads it; the ticker is handed this function.
#include <cstdint>

namespace belumira {
std::int32_t QueryScreenPixelsPerInchY();
}  // namespace belumira
