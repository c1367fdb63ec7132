#pragma once
// The one rule for the largest picture: the device's largest texture, for a
// picture file, a folder picture and a picture from the pipe alike, checked
// wherever a picture is decoded and again wherever its texture is made.
#include <cstdint>

#include "graphics/graphics_device.h"

namespace belumira {

// The longest side a picture texture of `device` may have: its caps, never
// more than kMaxPicturePixelsPerSide. Without caps, what every Direct3D 9
// part takes.
std::uint32_t LargestPictureSide(gfx::GraphicsDevice& device);

// False, with the one log line of a refusal ("Picture too large, largest
// side" and the side), when a side exceeds `largestSide`.
bool PictureFits(std::uint32_t width, std::uint32_t height, std::uint32_t largestSide);

}  // namespace belumira
