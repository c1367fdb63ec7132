#pragma once
// The test camera's identity and settings, shared by the filter DLL and its
// setup program. Test code only.
#include <windows.h>

namespace belumira::testcamera {

// {6F3A2B1C-8D4E-4C5A-9B7F-1E2D3C4B5A69}
constexpr CLSID kClsid = {0x6F3A2B1C, 0x8D4E, 0x4C5A, {0x9B, 0x7F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69}};
constexpr const wchar_t* kClsidText = L"{6F3A2B1C-8D4E-4C5A-9B7F-1E2D3C4B5A69}";
constexpr const wchar_t* kFriendlyName = L"Belumira Test Camera";
// Where the setup program leaves the picture size and rate for the filter.
constexpr const wchar_t* kSettingsKey = L"Software\\Belumira\\TestCamera";

// The moving pattern, in buffer order (first row on top): four quadrants,
// red, green / blue, white, and a black band across the middle eighth of
// the height in which a yellow bar moves right by width/64 each frame.
struct Rgb {
  unsigned char r, g, b;
};
constexpr Rgb kTopLeft{0xFF, 0x00, 0x00}, kTopRight{0x00, 0xFF, 0x00}, kBottomLeft{0x00, 0x00, 0xFF},
    kBottomRight{0xFF, 0xFF, 0xFF}, kBand{0x00, 0x00, 0x00}, kBar{0xFF, 0xFF, 0x00};

inline Rgb PatternAt(int x, int y, int width, int height, unsigned frame) {
  const int bandTop = height * 7 / 16, bandBottom = height * 9 / 16;
  if (y >= bandTop && y < bandBottom) {
    const int step = width / 64 > 0 ? width / 64 : 1;
    const int barWidth = width / 16 > 0 ? width / 16 : 1;
    const int barLeft = static_cast<int>((frame * static_cast<unsigned>(step)) % static_cast<unsigned>(width));
    const int dx = (x - barLeft + width) % width;
    return dx < barWidth ? kBar : kBand;
  }
  const bool right = x >= width / 2, bottom = y >= height / 2;
  return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
}

}  // namespace belumira::testcamera
