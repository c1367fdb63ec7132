/*
 * Both overrides read the same public entries list, so a test that edits it changes which windows
 * are listed and which handles have a picture. Thumbnails are built afresh on each request.
 */
#pragma once
// A fixed list of windows with small solid-colour BMP thumbnails.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/web/window_list.h"

namespace belumira::fakes {

class FakeWindowList final : public belumira::WindowList {
 public:
  struct Entry {
    Window window;
    std::uint32_t colour;  // 0xRRGGBB
  };
  std::vector<Entry> entries = {{{0x10010, "Slides - Main hall"}, 0x2060C0}, {{0x20020, "Camera <b>2</b>"}, 0xC04020}};

  std::vector<Window> Visible() override {
    std::vector<Window> out;
    for (const Entry& e : entries) out.push_back(e.window);
    return out;
  }
  bool Thumbnail(std::uint32_t handle, std::string& contentType, std::string& bytes) override {
    for (const Entry& e : entries) {
      if (e.window.handle != handle) continue;
      contentType = "image/bmp";
      bytes = SolidBmp(64, 36, e.colour);
      return true;
    }
    // An unknown handle leaves contentType and bytes as the caller passed them.
    return false;
  }

  static std::string SolidBmp(int w, int h, std::uint32_t rgb) {
    // BMP rows end on a 4-byte boundary: width 5 needs 15 bytes and gets 16, width 64 fills 192
    // exactly.
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t pixels = static_cast<std::uint32_t>(stride * h);
    std::string b;
    auto le = [&b](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b += "BM";
    // Pixels start after the 14-byte file header and the 40-byte info header; 64 x 36 gives 54 +
    // 6912 bytes.
    le(54 + pixels, 4), le(0, 4), le(54, 4);
    le(40, 4), le(static_cast<std::uint32_t>(w), 4), le(static_cast<std::uint32_t>(h), 4), le(1, 2), le(24, 2);
    le(0, 4), le(pixels, 4), le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) le(rgb & 0xFF, 1), le((rgb >> 8) & 0xFF, 1), le((rgb >> 16) & 0xFF, 1);
      for (int p = w * 3; p < stride; ++p) b += '\0';
    }
    return b;
  }
};

}  // namespace belumira::fakes
