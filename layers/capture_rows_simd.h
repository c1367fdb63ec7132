#pragma once
// The vector row loops of the camera's copies, each in a file of its own built
// for its instruction set (capture_rows_sse2.cpp, capture_rows_ssse3.cpp,
// capture_rows_avx512.cpp).
// Only called after the CPU was asked (capture_rows.cpp picks them).
#include <cstddef>
#include <cstdint>

namespace belumira {
namespace capture_rows_detail {

bool Sse2Built();
bool Ssse3Built();
bool Avx512Built();
// One row of `width` pixels: 4-byte source pixels (SSE2) or 3-byte ones
// (SSSE3) to 4-byte texels whose fourth byte is 255.
void CopyRow32Sse2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void CopyRow24Ssse3(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
// One sample row as it is (`bytes` long) or with its `width` 3-byte pixels
// reversed. `ahead` is a row the copy reads a few rows later, fetched into
// the cache at the same offsets: a bottom-up or backward walk loses the
// hardware's own prefetch at every row.
void CopyRowSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const std::uint8_t* ahead);
void ReverseRowSse2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t* ahead);
void ReverseRowSsse3(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t* ahead);
void ReverseRowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t* ahead);

}  // namespace capture_rows_detail
}  // namespace belumira
