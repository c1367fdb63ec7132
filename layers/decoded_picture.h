#pragma once
// A picture decoded off the drawing thread: 32-bit 0xAARRGGBB pixels, top
// row first. For a format only D3DX reads it holds the file's bytes instead,
// made into a texture on the drawing thread; then width and height are the
// size asked for (0 = the file's own) and colorKey the key to apply.
#include <cstdint>
#include <vector>

namespace belumira {

struct DecodedPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> encoded;
  std::uint32_t colorKey = 0;

  bool Empty() const { return pixels.empty() && encoded.empty(); }
};

}  // namespace belumira
