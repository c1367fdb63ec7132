// The SSE2 loops of the camera's copies: whole 16-byte blocks. SSE2 is the
// baseline of x86-64 and of the DLL's build.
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

// The alpha byte set by one OR.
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

// 64 bytes a step; the stores line up with the destination.
void CopyRowSse2(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const std::uint8_t* ahead) {
  std::size_t i = 0;
  const std::size_t lead = (16u - (reinterpret_cast<std::uintptr_t>(dst) & 15u)) & 15u;
  for (; i < lead && i < bytes; ++i) dst[i] = src[i];
  for (; i + 64 <= bytes; i += 64) {
    _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T0);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  for (; i + 16 <= bytes; i += 16)
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  for (; i < bytes; ++i) dst[i] = src[i];
}
namespace {
// Four pixels, three 32-bit words, put in reverse order by shifts: source
// pixels p0..p3 (the last four not yet copied) become p3..p0. x86 only, so
// the words are little-endian.
void ReverseFour(const std::uint8_t* from, std::uint8_t* to) {
  std::uint32_t w[3];
  std::memcpy(w, from, 12);
  const std::uint32_t out[3] = {
      (w[2] >> 8) | ((w[1] << 8) & 0xFF000000u),                                   // p3 p2.0
      (w[1] >> 24) | ((w[2] & 0xFFu) << 8) | ((w[0] >> 24) << 16) | (w[1] << 24),  // p2.1-p1.1
      ((w[1] >> 8) & 0xFFu) | (w[0] << 8)};                                        // p1.2 p0
  std::memcpy(to, out, 12);
}
}  // namespace

// SSE2 has no byte shuffle: whole words moved by shifts, and the rows
// fetched ahead as the SSSE3 loop does.
void ReverseRowSse2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t* ahead) {
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16, dst += 48) {
    const std::size_t at = (static_cast<std::size_t>(width) - 16 - x) * 3;
    _mm_prefetch(reinterpret_cast<const char*>(ahead + at), _MM_HINT_T0);
    for (int k = 0; k < 4; ++k) ReverseFour(src + at + 36 - 12 * k, dst + 12 * k);
  }
  for (; x + 4 <= width; x += 4, dst += 12) ReverseFour(src + (static_cast<std::size_t>(width) - 4 - x) * 3, dst);
  for (const std::uint8_t* from = src + (static_cast<std::size_t>(width) - x) * 3; x < width; ++x, dst += 3) {
    from -= 3;
    dst[0] = from[0];
    dst[1] = from[1];
    dst[2] = from[2];
  }
}
#else
bool Sse2Built() { return false; }
void ReverseRowSse2(const std::uint8_t*, std::uint8_t*, std::uint32_t, const std::uint8_t*) {}
void CopyRow32Sse2(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
void CopyRowSse2(const std::uint8_t*, std::uint8_t*, std::size_t, const std::uint8_t*) {}
#endif

}  // namespace capture_rows_detail
}  // namespace belumira
