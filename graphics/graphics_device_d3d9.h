#pragma once
// The D3D9 backend of the graphics interface, over the host's device.
#include <memory>

#include "graphics/graphics_device.h"

namespace belumira::gfx {
std::unique_ptr<GraphicsDevice> WrapHostDevice(HostDevice* hostDevice);
}  // namespace belumira::gfx
