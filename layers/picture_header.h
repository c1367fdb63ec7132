#pragma once
// What a picture file's first bytes say, read before anything decodes it:
// whether GDI+ reads the format, and for the formats only D3DX reads (DDS,
// PPM/PFM, HDR, TGA) the picture's own size. Outside input (pipe, folders):
// every read stays inside the `size` bytes given.
#include <cstddef>
#include <cstdint>

namespace belumira {

// BMP/DIB, PNG, JPEG, GIF or TIFF by their signature.
bool GdiplusReadsPicture(const std::uint8_t* data, std::size_t size);
// The size of a DDS, PPM/PFM, HDR or TGA picture from its header; false when
// the bytes are none of those formats.
bool D3dxOnlyPictureSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width, std::uint32_t& height);

}  // namespace belumira
