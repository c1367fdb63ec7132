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

// The most pixels one decode makes: 4096 x 4096, 64 MiB of 32-bit pixels.
// A 3 KB picture asked for at 8192 x 8192 would otherwise take 256 MiB and
// most of a minute of scaling in a 32-bit host.
constexpr std::uint64_t kMaxDecodePixels = 4096ull * 4096ull;
// Shrinks a size above `budget` pixels to fit it, keeping its aspect (each
// side at least 1). True when it changed the size.
bool FitPixelBudget(std::uint32_t& width, std::uint32_t& height, std::uint64_t budget = kMaxDecodePixels);

}  // namespace belumira
