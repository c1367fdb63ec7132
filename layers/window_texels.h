#pragma once
// The movie layer's per-copy arithmetic: the refresh throttle and the copy of
// the window's pixels into the texture with the colour key folded in. Kept
// free of GDI and of the device so it runs and is measured natively.
#include <cstddef>
#include <cstdint>

// SSE2 wherever the compiler targets it (x86-64 always; the DLL's i686 build
// asks for it: -msse2, or MSVC's /arch:SSE2 default).
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define BELUMIRA_TEXELS_SSE2 1
#include <emmintrin.h>
#else
#define BELUMIRA_TEXELS_SSE2 0
#endif

namespace belumira {

// Adds `seconds` to `elapsed`; true when a copy is due (elapsed then restarts
// at 0, not at the remainder). An interval of 0 means every frame.
bool AdvanceRefresh(float& elapsed, float interval, float seconds);

// The key in texel order (blue low byte, then green, red), from the key
// colour's floats, each times 255 truncated.
std::uint32_t TexelKey(float red, float green, float blue);

enum class ColorKeyMode { Off, On };

// Copies width x height 32-bit pixels (blue, green, red, unused) into 32-bit
// texels with an alpha of 255, or 0 where the key is on and the pixel's colour
// equals `texelKey` exactly. GDI leaves the fourth byte undefined, so it is
// never read. The AVX2 or SSE2 loop where the CPU runs it, else the plain one.
void CopyWindowTexels(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest, std::size_t destPitch,
                      std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode, std::uint32_t texelKey);

// The same, a pixel at a time: the loop for other targets, and the
// reference the SSE2 one is tested against.
void CopyWindowTexelsPlain(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest,
                           std::size_t destPitch, std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode,
                           std::uint32_t texelKey);

// From this size on CopyWindowTexels's SSE2 loop streams its stores past the
// caches.
constexpr std::size_t kStreamingBytes = std::size_t{1} << 20;

// CopyWindowTexels takes the AVX2 loop wherever it runs.
bool WindowTexelsAvx2Available();
// The AVX2 loop (cached stores) pinned, for tests and benchmarks; copies
// nothing where it does not run.
void CopyWindowTexelsAvx2(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest,
                          std::size_t destPitch, std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode,
                          std::uint32_t texelKey);

#if BELUMIRA_TEXELS_SSE2
enum class TexelStores { Cached, Streaming };
// The SSE2 loop with the stores chosen (tests and benchmarks measure both).
void CopyWindowTexelsSse2(const std::uint8_t* source, std::size_t sourcePitch, std::uint8_t* dest,
                          std::size_t destPitch, std::uint32_t width, std::uint32_t height, ColorKeyMode keyMode,
                          std::uint32_t texelKey, TexelStores stores);
#endif

}  // namespace belumira
