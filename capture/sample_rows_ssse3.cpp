// The SSSE3 sample copy. This file alone is built with SSSE3 enabled, and it
// holds no inline or template code from shared headers, so no SSSE3
// instruction can reach a caller through a merged copy of such code.
#include <cstddef>
#include <cstdint>

#if defined(__SSSE3__) || (defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86)))
#include <tmmintrin.h>
#include <xmmintrin.h>
#define BELUMIRA_HAVE_SSSE3 1
#endif

namespace belumira {
namespace detail {

#if BELUMIRA_HAVE_SSSE3
bool Ssse3RowLoopBuilt() { return true; }

namespace {

// Sixteen 3-byte pixels are three whole 16-byte blocks. Reversing the
// pixels of such a group is a fixed byte permutation: output byte j takes
// source byte (15 - j/3) * 3 + j%3. Each output block gathers from at most
// three source blocks; a mask per (output, source) pair, -128 where the byte
// comes from another block. Kept in memory (eight vector registers on i686).
struct alignas(16) GroupMasks {
  std::int8_t m[3][3][16];
};

constexpr GroupMasks MakeGroupMasks() {
  GroupMasks k{};
  for (int o = 0; o < 3; ++o)
    for (int s = 0; s < 3; ++s)
      for (int i = 0; i < 16; ++i) k.m[o][s][i] = -128;
  for (int j = 0; j < 48; ++j) {
    const int from = (15 - j / 3) * 3 + j % 3;
    k.m[j / 16][from / 16][j % 16] = static_cast<std::int8_t>(from % 16);
  }
  return k;
}

constexpr GroupMasks kGroup = MakeGroupMasks();

inline __m128i Take(__m128i v, int out, int from) {
  return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kGroup.m[out][from])));
}

inline void CopyPixel(const std::uint8_t* from, std::uint8_t* to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// Output pixels [x, x + count) from source pixels width-1-x downwards.
void ReversePlain(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, std::uint32_t x,
                  std::uint32_t count) {
  for (std::uint32_t end = x + count; x < end; ++x)
    CopyPixel(src + (static_cast<std::size_t>(width) - 1 - x) * 3, dst + static_cast<std::size_t>(x) * 3);
}

// One row reversed: a few pixels one by one until the source position left
// is 16-byte aligned, then whole 48-byte groups from aligned loads (the
// row's end first: the source is read backwards a group at a time, each
// group forwards), then the pixels left at the row's start. `ahead` is a
// row read a few rows later, fetched into the cache at the same offsets: the
// hardware's own prefetch loses the stream at every row a backward or
// bottom-up walk starts.
void ReverseRow(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, const std::uint8_t* ahead) {
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(src) + std::size_t{width} * 3;
  // 3 * 11 = 33 = 1 (mod 16): head pixels so that end - 3 * head is aligned.
  std::uint32_t head = static_cast<std::uint32_t>((11u * (end & 15u)) & 15u);
  if (head > width) head = width;
  ReversePlain(src, dst, width, 0, head);
  std::uint32_t x = head;
  for (; x + 16 <= width; x += 16) {
    const std::size_t at = (static_cast<std::size_t>(width) - 16 - x) * 3;
    const std::uint8_t* from = src + at;
    _mm_prefetch(reinterpret_cast<const char*>(ahead + at), _MM_HINT_T0);
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(from + 32));
    __m128i* to = reinterpret_cast<__m128i*>(dst + static_cast<std::size_t>(x) * 3);
    _mm_storeu_si128(to, _mm_or_si128(Take(c, 0, 2), Take(b, 0, 1)));
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_or_si128(Take(c, 1, 2), Take(b, 1, 1)), Take(a, 1, 0)));
    _mm_storeu_si128(to + 2, _mm_or_si128(Take(b, 2, 1), Take(a, 2, 0)));
  }
  ReversePlain(src, dst, width, x, width - x);
}

// A row as it is, 64 bytes a step; the stores line up with the destination.
// `ahead` as for ReverseRow.
void CopyRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes, const std::uint8_t* ahead) {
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
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + i),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  for (; i < bytes; ++i) dst[i] = src[i];
}

}  // namespace

void CopySampleRowsSsse3(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                         std::uint32_t width, std::uint32_t height, bool bottomUp, bool reversed) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  // Source row of output row y; the destination is written top-down.
  auto sourceRow = [&](std::uint32_t y) {
    return src + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * srcStride;
  };
  // Rows fetched ahead, as measured best (belumira_capture_rows_timing): the
  // reversal reads each row backwards and needs the longer lead.
  const std::uint32_t lead = reversed ? 4 : 2;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = sourceRow(y);
    const std::uint8_t* ahead = y + lead < height ? sourceRow(y + lead) : from;
    std::uint8_t* to = dst + static_cast<std::size_t>(y) * dstStride;
    if (reversed) {
      ReverseRow(from, to, width, ahead);
    } else {
      CopyRow(from, to, rowBytes, ahead);
    }
  }
}
#else
bool Ssse3RowLoopBuilt() { return false; }
void CopySampleRowsSsse3(const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t, std::uint32_t, std::uint32_t,
                         bool, bool) {}
#endif

}  // namespace detail
}  // namespace belumira
