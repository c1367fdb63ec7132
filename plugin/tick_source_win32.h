#pragma once
#include <memory>

#include "plugin/frame_clock.h"

// QueryPerformanceCounter and the multimedia timer.
std::unique_ptr<TickSource> MakeWin32TickSource();
