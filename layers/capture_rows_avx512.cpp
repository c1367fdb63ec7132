// The AVX-512 loop of the camera's left-right mirror: a byte permute across
// a whole 64-byte register. This file alone is built with AVX-512, and it
// uses no inline or template code from shared headers, so no AVX-512
// instruction reaches a caller through a merged copy of such code.
#include <cstddef>
#include <cstdint>

#include "layers/capture_rows_simd.h"

#if (defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VBMI__)) || \
    (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86)))
#include <immintrin.h>
#define BELUMIRA_HAVE_AVX512 1
#endif

namespace belumira {
namespace capture_rows_detail {

#if BELUMIRA_HAVE_AVX512
bool Avx512Built() { return true; }

namespace {
// Output byte i of a 21-pixel step from the 64 bytes loaded one byte before
// the step's source pixels; the 64th byte stored is overwritten next.
alignas(64) const std::uint8_t kReverse21[64] = {61, 62, 63, 58, 59, 60, 55, 56, 57, 52, 53, 54, 49, 50, 51, 46,
                                                 47, 48, 43, 44, 45, 40, 41, 42, 37, 38, 39, 34, 35, 36, 31, 32,
                                                 33, 28, 29, 30, 25, 26, 27, 22, 23, 24, 19, 20, 21, 16, 17, 18,
                                                 13, 14, 15, 10, 11, 12, 7,  8,  9,  4,  5,  6,  1,  2,  3,  0};
}  // namespace

// 21 pixels (63 bytes) a step: one load, one permute, one store, a quarter of
// the SSSE3 loop's instructions for the same bytes, which is what keeps it
// at memory speed from the cache. The last pixels (fewer than 22) take the
// SSSE3 loop: they are the reverse of the row's first ones.
void ReverseRowAvx512(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t* ahead) {
  const __m512i order = _mm512_load_si512(kReverse21);
  // Every byte kept: the unmasked permute's header leaves GCC 12 warning of
  // an undefined source.
  const __mmask64 all = ~static_cast<__mmask64>(0);
  std::uint32_t x = 0;
  // The load starts one byte before the step's pixels and the store ends
  // one byte past them: the loop bounds keep both inside the row.
  const std::uint8_t* from = src + static_cast<std::size_t>(width) * 3 - 64;
  std::uint8_t* to = dst;
  for (; x + 43 <= width; x += 42, from -= 126, to += 126) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + (from - src)), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(ahead + (from - src) - 64), _MM_HINT_T0);
    const __m512i a = _mm512_loadu_si512(from);
    const __m512i b = _mm512_loadu_si512(from - 63);
    _mm512_storeu_si512(to, _mm512_maskz_permutexvar_epi8(all, order, a));
    _mm512_storeu_si512(to + 63, _mm512_maskz_permutexvar_epi8(all, order, b));
  }
  for (; x + 22 <= width; x += 21, from -= 63, to += 63)
    _mm512_storeu_si512(to, _mm512_maskz_permutexvar_epi8(all, order, _mm512_loadu_si512(from)));
  if (x < width) ReverseRowSsse3(src, to, width - x, ahead);
}
#else
bool Avx512Built() { return false; }
void ReverseRowAvx512(const std::uint8_t*, std::uint8_t*, std::uint32_t, const std::uint8_t*) {}
#endif

}  // namespace capture_rows_detail
}  // namespace belumira
