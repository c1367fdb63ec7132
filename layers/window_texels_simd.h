#pragma once
// The window copy's AVX2 loop, in a file of its own built for AVX2
// (window_texels_avx2.cpp). Only called after the CPU was asked
// (CopyWindowTexels picks it).
#include <cstddef>
#include <cstdint>

namespace belumira {
namespace window_texels_detail {

bool Avx2Built();
// As CopyWindowTexels with cached stores; `key` is the texel key's low 24 bits.
void CopyTexelsAvx2(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest, std::size_t destPitch,
                    std::uint32_t width, std::uint32_t height, bool keyed, std::uint32_t key);

}  // namespace window_texels_detail
}  // namespace belumira
