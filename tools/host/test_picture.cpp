/*
 * Computes the test picture in two ways that must agree: ColourAt answers for one pixel, Fill
 * draws the whole frame. Both take their geometry from BarsHeight, BarColour and SquareRect, so a
 * change there reaches both; only Fill adds the alpha byte.
 */
#include "tools/host/test_picture.h"

#include <algorithm>

namespace belumira {

namespace testpicture {
namespace {
int BarsHeight(int height) { return 2 * height / 3; }

std::uint32_t BarColour(int x, int width) {
  // At least 1, so widths below 8 do not divide by zero. At width 100 a bar is 12 wide, and x = 99
  // gives index 8, which is capped to 7.
  const int barWidth = std::max(1, width / kBarCount);
  return kBarColours[std::min(kBarCount - 1, x / barWidth)];
}
}  // namespace

Rect SquareRect(int width, int height, std::uint64_t frame) {
  Rect r;
  r.width = r.height = height / 6;
  // Kept at 1 or more for the modulo. At 640x480 the side is 80 and the travel 560, so frame 70 is
  // back at left = 0.
  const int travel = std::max(1, width - r.width);
  r.left = static_cast<int>((kSquareStep * frame) % static_cast<std::uint64_t>(travel));
  const int bandTop = BarsHeight(height);
  r.top = bandTop + (height - bandTop - r.height) / 2;
  return r;
}

std::uint32_t ColourAt(int x, int y, int width, int height, std::uint64_t frame) {
  if (y < BarsHeight(height)) return BarColour(x, width);
  const Rect s = SquareRect(width, height, frame);
  const bool inSquare = x >= s.left && x < s.left + s.width && y >= s.top && y < s.top + s.height;
  return inSquare ? kSquareColour : kBandColour;
}

void Fill(std::uint32_t* pixels, int pitchPixels, int width, int height, std::uint64_t frame) {
  const std::uint32_t opaque = 0xFF000000u;
  const int barsHeight = BarsHeight(height);
  // One row of bars, copied down: the bars do not move.
  for (int x = 0; x < width; ++x) pixels[x] = opaque | BarColour(x, width);
  for (int y = 1; y < barsHeight; ++y)
    std::copy(pixels, pixels + width, pixels + static_cast<std::ptrdiff_t>(y) * pitchPixels);
  const Rect s = SquareRect(width, height, frame);
  for (int y = barsHeight; y < height; ++y) {
    std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitchPixels;
    std::fill(row, row + width, opaque | kBandColour);
    if (y >= s.top && y < s.top + s.height) {
      // Clamping keeps the fill inside the row when the picture is narrower than the square.
      const int from = std::clamp(s.left, 0, width);
      const int to = std::clamp(s.left + s.width, 0, width);
      std::fill(row + from, row + to, opaque | kSquareColour);
    }
  }
}

}  // namespace testpicture

}  // namespace belumira
