#pragma once
#include <memory>

#include "base/frame_clock.h"

namespace belumira {

// QueryPerformanceCounter and the multimedia timer.
std::unique_ptr<TickSource> MakeWin32TickSource();

}  // namespace belumira
