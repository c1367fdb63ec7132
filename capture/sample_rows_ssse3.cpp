// The SSSE3 row reversal. This file alone is built with SSSE3 enabled, and it
// holds no inline or template code from shared headers, so no SSSE3
// instruction can reach a caller through a merged copy of such code.
#include <cstddef>
#include <cstdint>

#if defined(__SSSE3__) || (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86)))
#include <tmmintrin.h>
#define BELUMIRA_HAVE_SSSE3 1
#endif

namespace belumira {
namespace detail {

#if BELUMIRA_HAVE_SSSE3
bool Ssse3RowLoopBuilt() { return true; }

// Five pixels per step: 16 bytes loaded one byte before the five source
// pixels (so nothing past them is read), reversed in place by one shuffle,
// stored as 16 bytes whose last one the next step overwrites.
void ReverseRowSsse3(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
  const __m128i reverse5 = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -128);
  std::uint32_t x = 0;
  // Output pixels x..x+4 come from source pixels width-5-x .. width-1-x.
  for (; x + 6 <= width; x += 5) {
    const std::uint8_t* from = src + (static_cast<std::size_t>(width) - 5 - x) * 3 - 1;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<std::size_t>(x) * 3), _mm_shuffle_epi8(v, reverse5));
  }
  for (; x < width; ++x) {
    const std::uint8_t* from = src + (static_cast<std::size_t>(width) - 1 - x) * 3;
    std::uint8_t* to = dst + static_cast<std::size_t>(x) * 3;
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  }
}
#else
bool Ssse3RowLoopBuilt() { return false; }
void ReverseRowSsse3(const std::uint8_t*, std::uint8_t*, std::uint32_t) {}
#endif

}  // namespace detail
}  // namespace belumira
