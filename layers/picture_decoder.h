#pragma once
// Turns a picture file's bytes into pixels without the Direct3D device, so
// decoding runs on the loader threads even when the host's device is not
// thread-safe. The drawing thread only makes the texture from the result.
#include <cstddef>
#include <cstdint>

#include "layers/decoded_picture.h"

namespace belumira {

class PictureDecoder {
 public:
  virtual ~PictureDecoder() = default;
  // Decodes a whole picture file. width and height 0 keep the picture's own
  // size, otherwise it is scaled to them. Pixels equal to a non-zero
  // colorKey (0xAARRGGBB) become transparent black. Neither side may exceed
  // maxSize. Formats the decoder cannot read come back encoded, for D3DX on
  // the drawing thread. Throws PluginError with the failure's text.
  virtual DecodedPicture Decode(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                                std::uint32_t colorKey, std::uint32_t maxSize) = 0;
};

}  // namespace belumira
