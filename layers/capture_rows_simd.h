#pragma once
// The vector row loops of the camera upload, each in a file of its own built
// for its instruction set (capture_rows_sse2.cpp, capture_rows_ssse3.cpp).
// Only called after the CPU was asked (CopyCaptureRows picks them).
#include <cstdint>

namespace belumira {
namespace capture_rows_detail {

bool Sse2Built();
bool Ssse3Built();
// One row of `width` pixels: 4-byte source pixels (SSE2) or 3-byte ones
// (SSSE3) to 4-byte texels whose fourth byte is 255.
void CopyRow32Sse2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void CopyRow24Ssse3(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);

}  // namespace capture_rows_detail
}  // namespace belumira
