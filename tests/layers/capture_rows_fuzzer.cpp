// Fuzzes the camera layer's format checks and row copy: a format header as
// a driver hands it over, a sample of any length, a texture of any size. The
// copy runs only on a sample the frame would accept (at least
// CapturePictureBytes long), as the frame does; sample and texture are
// buffers of exactly their size, so AddressSanitizer sees any stray byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layers/capture_rows.h"

using namespace belumira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(CaptureFormat) + 3) return 0;
  CaptureFormat format;
  std::memcpy(&format, data, sizeof format);
  const std::uint32_t destWidth = data[40] % 70, destHeight = data[41] % 70;
  const std::size_t destPitch = destWidth * 4 + data[42] % 9;
  const std::vector<std::uint8_t> sample(data + 43, data + size);
  const std::size_t need = CapturePictureBytes(format);
  if (need != 0) {
    // What the checks promise.
    if (format.width <= 0 || format.height <= 0 || format.width > kMaxCaptureSide || format.height > kMaxCaptureSide)
      std::abort();
    if (CaptureRowStride(format) % 4 != 0 || CaptureRowStride(format) < static_cast<std::size_t>(format.width) * 3)
      std::abort();
  }
  if (need == 0 || sample.size() < need) return 0;
  std::vector<std::uint8_t> dest(destPitch * destHeight, 0);
  CopyCaptureRows(sample.data(), format, dest.empty() ? nullptr : dest.data(), destPitch, destWidth, destHeight);
  // Every texel written is opaque; nothing past the picture is touched.
  const std::uint32_t w = destWidth < static_cast<std::uint32_t>(format.width) ? destWidth : format.width;
  const std::uint32_t h = destHeight < static_cast<std::uint32_t>(format.height) ? destHeight : format.height;
  const std::size_t pitch = destPitch & ~static_cast<std::size_t>(3);
  if (pitch >= static_cast<std::size_t>(w) * 4)
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if (dest[y * pitch + x * 4 + 3] != 0xFF) std::abort();
  return 0;
}
