// Fuzzes the picture header checks that run on every picture from the pipe
// or a folder before anything decodes it. The input is copied into a buffer
// of exactly its size, so AddressSanitizer sees any read past the end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layers/picture_header.h"

using namespace belumira;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> exact(data, data + size);
  const std::uint8_t* bytes = exact.empty() ? nullptr : exact.data();
  const bool gdiplus = GdiplusReadsPicture(bytes, size);
  std::uint32_t w = 0, h = 0;
  const bool known = D3dxOnlyPictureSize(bytes, size, w, h);
  // Answers depend on the bytes alone.
  std::uint32_t w2 = 0, h2 = 0;
  if (D3dxOnlyPictureSize(bytes, size, w2, h2) != known || (known && (w != w2 || h != h2))) std::abort();
  if (GdiplusReadsPicture(bytes, size) != gdiplus) std::abort();
  return 0;
}
