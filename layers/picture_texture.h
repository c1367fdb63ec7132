#pragma once
// Makes the texture of a decoded picture, on the drawing thread: the one
// thread that may use the host's device whatever flags it was made with.
#include <memory>

#include "graphics/graphics_device.h"
#include "layers/decoded_picture.h"

namespace belumira {

// A dynamic default-pool texture: A8R8G8B8 filled from the pixels, or
// D3DXCreateTextureFromFileInMemoryEx for encoded bytes (the file's own
// format). Null when it fails (logged).
std::unique_ptr<gfx::Texture> MakePictureTexture(gfx::GraphicsDevice& device, const DecodedPicture& picture);

}  // namespace belumira
