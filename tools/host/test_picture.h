#pragma once
// The harness's generated video: a pure function of the frame number, so a
// scenario can predict the colour of any region of a snapshot.
//
// For a picture of width W and height H (integer division throughout):
//  - the top two thirds (rows 0 .. 2H/3-1) are eight vertical bars, each W/8
//    wide (the last one takes the remainder), left to right:
//      FFFFFF white, FFFF00 yellow, 00FFFF cyan, 00FF00 green,
//      FF0000 red, 0000FF blue, 000000 black, 808080 grey;
//  - the bottom third is a dark band 202020 in which a white FFFFFF square of
//    side S = H/6 moves to the right by 8 pixels per frame:
//      left   = (8 * frame) mod (W - S)
//      top    = 2H/3 + (H - 2H/3 - S) / 2
// Magenta (FF00FF) appears nowhere, so the harness's clear colour shows
// wherever nothing was drawn.
#include <cstdint>

namespace belumira {

namespace testpicture {

constexpr int kBarCount = 8;
constexpr std::uint32_t kBarColours[kBarCount] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                                  0xFF0000, 0x0000FF, 0x000000, 0x808080};
constexpr std::uint32_t kBandColour = 0x202020;
constexpr std::uint32_t kSquareColour = 0xFFFFFF;
constexpr int kSquareStep = 8;

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

Rect SquareRect(int width, int height, std::uint64_t frame);
// 0xRRGGBB of one pixel of frame `frame`.
std::uint32_t ColourAt(int x, int y, int width, int height, std::uint64_t frame);
// Fills a 32-bit X8R8G8B8 picture (alpha set to FF); pitch in pixels.
void Fill(std::uint32_t* pixels, int pitchPixels, int width, int height, std::uint64_t frame);

}  // namespace testpicture

}  // namespace belumira
