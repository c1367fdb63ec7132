// The SSSE3 loops of the camera's copies, byte shuffles over 16-byte blocks.
// This file alone is built with SSSE3, and it uses no inline or template
// code from shared headers, so no SSSE3 instruction reaches a caller through
// a merged copy of such code.
#include <cstddef>
#include <cstdint>

#include "layers/capture_rows_simd.h"

#if defined(__SSSE3__) || (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86)))
#include <tmmintrin.h>
#define BELUMIRA_HAVE_SSSE3 1
#endif

namespace belumira {
namespace capture_rows_detail {

#if BELUMIRA_HAVE_SSSE3
bool Ssse3Built() { return true; }

// 16 pixels from three 16-byte loads, spread to texels by one shuffle each.
void CopyRow24Ssse3(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::uint32_t x = 0;
  // Exactly 48 source bytes per step: nothing past the row's pixels is read.
  for (; x + 16 <= width; x += 16, src += 48, dst += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    const __m128i p0 = _mm_shuffle_epi8(a, spread);
    const __m128i p1 = _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread);
    const __m128i p2 = _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread);
    const __m128i p3 = _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(p0, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_or_si128(p1, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_or_si128(p2, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_or_si128(p3, alpha));
  }
  for (; x < width; ++x, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 0xFF;
  }
}

namespace {
void ReversePixels(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, std::uint32_t x) {
  for (; x < width; ++x) {
    const std::uint8_t* from = src + (static_cast<std::size_t>(width) - 1 - x) * 3;
    std::uint8_t* to = dst + static_cast<std::size_t>(x) * 3;
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}
}  // namespace

// Five pixels a step: one unaligned load, one shuffle, one store. Five 3-byte
// pixels are 15 bytes, so each load also takes the byte before them and each
// store writes a 16th byte that the next store (or the last pixels, done one
// by one) overwrites. A whole 16-byte block always draws on 18 source bytes,
// two loads and two shuffles; this way costs one of each per 15 bytes and
// keeps the one mask in a register.
void ReverseRowSsse3(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t* ahead) {
  if (width < 6) return ReversePixels(src, dst, width, 0);
  const __m128i reverse5 = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -128);
  std::uint32_t x = 0;
  // The source of output pixels x..x+4, from the byte before them; the loop
  // bounds keep that byte and the 16th stored one inside the row.
  const std::uint8_t* from = src + static_cast<std::size_t>(width) * 3 - 16;
  std::uint8_t* to = dst;
  for (; x + 21 <= width; x += 20, from -= 60, to += 60) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + (from - src)), _MM_HINT_T0);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from - 15));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from - 30));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from - 45));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(a, reverse5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 15), _mm_shuffle_epi8(b, reverse5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 30), _mm_shuffle_epi8(c, reverse5));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 45), _mm_shuffle_epi8(d, reverse5));
  }
  for (; x + 6 <= width; x += 5, from -= 15, to += 15)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), reverse5));
  ReversePixels(src, dst, width, x);
}
#else
bool Ssse3Built() { return false; }
void CopyRow24Ssse3(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
void ReverseRowSsse3(const std::uint8_t*, std::uint8_t*, std::uint32_t, const std::uint8_t*) {}
#endif

}  // namespace capture_rows_detail
}  // namespace belumira
