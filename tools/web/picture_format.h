#pragma once
// Which picture a file is, told from its header alone, for the formats the
// plug-in's image layer reads (BMP, DIB, DDS, HDR, JPG, PFM, PNG, PPM, TGA):
// bytes that are none of them never reach the plug-in, whose loader would
// answer them with an error box over the host's window.
#include <cstddef>
#include <cstdint>
#include <string>

namespace belumira {

struct PictureInfo {
  std::string format;  // "PNG", "JPG", ...
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The largest side taken (what a Direct3D 9 texture can be made of).
constexpr std::uint32_t kMaxPictureSide = 16384;

// True when `data` starts as one of the formats above with a size of 1 to
// kMaxPictureSide on each side.
bool ReadPictureInfo(const std::uint8_t* data, std::size_t size, PictureInfo& info);

}  // namespace belumira
