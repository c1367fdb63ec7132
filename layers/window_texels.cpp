#include "layers/window_texels.h"

#include <cstring>

#include "base/cpu_features.h"
#include "layers/window_texels_simd.h"

namespace belumira {

bool AdvanceRefresh(float& elapsed, float interval, float seconds) {
  if (interval == 0.0f) return true;
  elapsed += seconds;
  if (elapsed < interval) return false;
  elapsed = 0.0f;
  return true;
}

namespace {
std::uint32_t KeyByte(float channel) {
  // Times 255, cut towards zero, low 8 bits: the packing rule of the colour key.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(channel * 255.0f)) & 0xFFu;
}
}  // namespace

std::uint32_t TexelKey(float red, float green, float blue) {
  return KeyByte(blue) | (KeyByte(green) << 8) | (KeyByte(red) << 16);
}

void CopyWindowTexelsPlain(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest,
                           std::size_t destPitch, std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode,
                           std::uint32_t texelKey) {
  if (source == nullptr || dest == nullptr) return;
  const std::uint32_t key = texelKey & 0x00FFFFFFu;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* srcRow = source + y * sourcePitch;
    std::uint8_t* dstRow = dest + y * destPitch;
    if (keyMode == ColorKeyMode::Off) {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, srcRow + 4 * x, 4);
        p = (p & 0x00FFFFFFu) | 0xFF000000u;
        std::memcpy(dstRow + 4 * x, &p, 4);
      }
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, srcRow + 4 * x, 4);
        p &= 0x00FFFFFFu;
        if (p != key) p |= 0xFF000000u;
        std::memcpy(dstRow + 4 * x, &p, 4);
      }
    }
  }
}

#if BELUMIRA_TEXELS_SSE2
namespace {

// Four pixels at a time: colour bits kept, alpha 255 unless the colour is
// the key (the compare gives all ones there, and andnot clears the alpha).
template <bool Keyed, bool Stream>
void Row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, __m128i colour, __m128i alpha, __m128i key,
         std::uint32_t scalarKey) {
  std::uint32_t x = 0;
  // Stream only from a 16-byte boundary of the destination; the pixels before
  // it go one at a time.
  if (Stream) {
    while (x < width && (reinterpret_cast<std::uintptr_t>(dst + 4 * x) & 15u) != 0) {
      std::uint32_t p;
      std::memcpy(&p, src + 4 * x, 4);
      p &= 0x00FFFFFFu;
      if (!Keyed || p != scalarKey) p |= 0xFF000000u;
      std::memcpy(dst + 4 * x, &p, 4);
      ++x;
    }
  }
  // Sixteen pixels an iteration: four independent chains keep the loads and
  // stores going back to back.
  for (; x + 16 <= width; x += 16) {
    const __m128i* in = reinterpret_cast<const __m128i*>(src + 4 * x);
    __m128i p0 = _mm_and_si128(_mm_loadu_si128(in), colour);
    __m128i p1 = _mm_and_si128(_mm_loadu_si128(in + 1), colour);
    __m128i p2 = _mm_and_si128(_mm_loadu_si128(in + 2), colour);
    __m128i p3 = _mm_and_si128(_mm_loadu_si128(in + 3), colour);
    if (Keyed) {
      p0 = _mm_or_si128(p0, _mm_andnot_si128(_mm_cmpeq_epi32(p0, key), alpha));
      p1 = _mm_or_si128(p1, _mm_andnot_si128(_mm_cmpeq_epi32(p1, key), alpha));
      p2 = _mm_or_si128(p2, _mm_andnot_si128(_mm_cmpeq_epi32(p2, key), alpha));
      p3 = _mm_or_si128(p3, _mm_andnot_si128(_mm_cmpeq_epi32(p3, key), alpha));
    } else {
      p0 = _mm_or_si128(p0, alpha);
      p1 = _mm_or_si128(p1, alpha);
      p2 = _mm_or_si128(p2, alpha);
      p3 = _mm_or_si128(p3, alpha);
    }
    __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * x);
    if (Stream) {
      _mm_stream_si128(out, p0);
      _mm_stream_si128(out + 1, p1);
      _mm_stream_si128(out + 2, p2);
      _mm_stream_si128(out + 3, p3);
    } else {
      _mm_storeu_si128(out, p0);
      _mm_storeu_si128(out + 1, p1);
      _mm_storeu_si128(out + 2, p2);
      _mm_storeu_si128(out + 3, p3);
    }
  }
  for (; x + 4 <= width; x += 4) {
    const __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x)), colour);
    const __m128i a = Keyed ? _mm_andnot_si128(_mm_cmpeq_epi32(p, key), alpha) : alpha;
    const __m128i out = _mm_or_si128(p, a);
    if (Stream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 4 * x), out);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), out);
  }
  for (; x < width; ++x) {
    std::uint32_t p;
    std::memcpy(&p, src + 4 * x, 4);
    p &= 0x00FFFFFFu;
    if (!Keyed || p != scalarKey) p |= 0xFF000000u;
    std::memcpy(dst + 4 * x, &p, 4);
  }
}

template <bool Keyed, bool Stream>
void Rows(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest, std::size_t destPitch,
          std::uint32_t width, std::uint32_t height, std::uint32_t key) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
  for (std::uint32_t y = 0; y < height; ++y)
    Row<Keyed, Stream>(source + y * sourcePitch, dest + y * destPitch, width, colour, alpha, keys, key);
  if (Stream) _mm_sfence();  // streamed stores are weakly ordered: done before the unlock
}

}  // namespace

void CopyWindowTexelsSse2(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest,
                          std::size_t destPitch, std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode,
                          std::uint32_t texelKey, TexelStores stores) {
  if (source == nullptr || dest == nullptr) return;
  const std::uint32_t key = texelKey & 0x00FFFFFFu;
  const bool keyed = keyMode == ColorKeyMode::On;
  if (stores == TexelStores::Streaming) {
    keyed ? Rows<true, true>(source, sourcePitch, dest, destPitch, width, height, key)
          : Rows<false, true>(source, sourcePitch, dest, destPitch, width, height, key);
  } else {
    keyed ? Rows<true, false>(source, sourcePitch, dest, destPitch, width, height, key)
          : Rows<false, false>(source, sourcePitch, dest, destPitch, width, height, key);
  }
}
#endif

bool WindowTexelsAvx2Available() {
  static const bool available = window_texels_detail::Avx2Built() && CpuHasAvx2();
  return available;
}

void CopyWindowTexelsAvx2(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest,
                          std::size_t destPitch, std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode,
                          std::uint32_t texelKey) {
  if (source == nullptr || dest == nullptr || !WindowTexelsAvx2Available()) return;
  window_texels_detail::CopyTexelsAvx2(source, sourcePitch, dest, destPitch, width, height, keyMode == ColorKeyMode::On,
                                       texelKey & 0x00FFFFFFu);
}

void CopyWindowTexels(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest, std::size_t destPitch,
                      std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode, std::uint32_t texelKey) {
  // In the caches the SSE2 loop's extra steps for the key cost up to twice a
  // memcpy; twice as wide halves them. From memory the AVX2 loop's cached
  // stores measured no slower than the SSE2 loop's streamed ones
  // (belumira_timing).
  if (WindowTexelsAvx2Available())
    return CopyWindowTexelsAvx2(source, sourcePitch, dest, destPitch, width, height, keyMode, texelKey);
#if BELUMIRA_TEXELS_SSE2
  // A picture larger than the caches goes around them: the texture is read
  // by the GPU next, not by us, and streaming spares reading it in first.
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  CopyWindowTexelsSse2(source, sourcePitch, dest, destPitch, width, height, keyMode, texelKey,
                       bytes >= kStreamingBytes ? TexelStores::Streaming : TexelStores::Cached);
#else
  CopyWindowTexelsPlain(source, sourcePitch, dest, destPitch, width, height, keyMode, texelKey);
#endif
}

}  // namespace belumira
