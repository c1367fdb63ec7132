#pragma once
// The D3D9 backend of the graphics interface, over the host's device.
#include <memory>

#include "graphics/graphics_device.h"

namespace gfx {
std::unique_ptr<GraphicsDevice> WrapHostDevice(HostDevice* hostDevice);
// The screen's vertical pixels per inch, without a device (fonts are sized
// before the host hands one over).
std::int32_t QueryScreenPixelsPerInchY();
}
