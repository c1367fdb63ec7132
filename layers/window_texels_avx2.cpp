// The AVX2 loop of the window copy. This file alone is built with AVX2, and
// it uses no inline or template code from shared headers, so no AVX2
// instruction reaches a caller through a merged copy of such code.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "layers/window_texels_simd.h"

#if defined(__AVX2__) || (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86)))
#include <immintrin.h>
#define BELUMIRA_HAVE_AVX2 1
#endif

namespace belumira {
namespace window_texels_detail {

#if BELUMIRA_HAVE_AVX2
bool Avx2Built() { return true; }

namespace {
// Eight pixels: the alpha set by an OR (the fourth byte is never read, so it
// need not be cleared first), then cleared where the pixel, alpha included,
// equals the key with alpha set. Two constants: on i686 more would not stay
// in the eight vector registers.
template <bool Keyed>
inline void Eight(const std::uint8_t* src, std::uint8_t* dst, __m256i alpha, __m256i keyAlpha) {
  const __m256i t = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)), alpha);
  const __m256i out = Keyed ? _mm256_andnot_si256(_mm256_slli_epi32(_mm256_cmpeq_epi32(t, keyAlpha), 24), t) : t;
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), out);
}

template <bool Keyed>
void Rows(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest, std::size_t destPitch,
          std::uint32_t width, std::uint32_t height, std::uint32_t key) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i keyAlpha = _mm256_set1_epi32(static_cast<int>(key | 0xFF000000u));
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = source + y * sourcePitch;
    std::uint8_t* dst = dest + y * destPitch;
    std::uint32_t x = 0;
    // 32 pixels a step, as measured faster than 8 (belumira_timing).
    for (; x + 32 <= width; x += 32)
      for (std::uint32_t k = 0; k < 32; k += 8) Eight<Keyed>(src + 4 * (x + k), dst + 4 * (x + k), alpha, keyAlpha);
    for (; x + 8 <= width; x += 8) Eight<Keyed>(src + 4 * x, dst + 4 * x, alpha, keyAlpha);
    for (; x < width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, src + 4 * x, 4);
      p &= 0x00FFFFFFu;
      if (!Keyed || p != key) p |= 0xFF000000u;
      std::memcpy(dst + 4 * x, &p, 4);
    }
  }
}
}  // namespace

void CopyTexelsAvx2(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest, std::size_t destPitch,
                    std::uint32_t width, std::uint32_t height, bool keyed, std::uint32_t key) {
  keyed ? Rows<true>(source, sourcePitch, dest, destPitch, width, height, key)
        : Rows<false>(source, sourcePitch, dest, destPitch, width, height, key);
}
#else
bool Avx2Built() { return false; }
void CopyTexelsAvx2(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::uint32_t, std::uint32_t, bool,
                    std::uint32_t) {}
#endif

}  // namespace window_texels_detail
}  // namespace belumira
