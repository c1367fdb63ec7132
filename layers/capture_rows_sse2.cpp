// The SSE2 loop of the camera upload: whole 16-byte blocks, the alpha byte
// set by one OR. SSE2 is the baseline of x86-64 and of the DLL's build.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "layers/capture_rows_simd.h"

#if defined(__SSE2__) || (defined(_MSC_VER) && (defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)))
#include <emmintrin.h>
#define BELUMIRA_HAVE_SSE2 1
#endif

namespace belumira {
namespace capture_rows_detail {

#if BELUMIRA_HAVE_SSE2
bool Sse2Built() { return true; }

void CopyRow32Sse2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16, src += 64, dst += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_or_si128(b, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_or_si128(c, alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_or_si128(d, alpha));
  }
  for (; x + 4 <= width; x += 4, src += 16, dst += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(a, alpha));
  }
  for (; x < width; ++x, src += 4, dst += 4) {
    std::uint32_t t;
    std::memcpy(&t, src, 4);
    t |= 0xFF000000u;
    std::memcpy(dst, &t, 4);
  }
}
#else
bool Sse2Built() { return false; }
void CopyRow32Sse2(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
#endif

}  // namespace capture_rows_detail
}  // namespace belumira
