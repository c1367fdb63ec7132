#pragma once
// A copy of the back buffer in system memory, kept for pixel checks.
// Pixels are 0x??RRGGBB (X8R8G8B8), rows packed.
#include <cstdint>
#include <string>
#include <vector>

namespace belumira {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// "RRGGBB" (6 hex digits) to a colour; throws HostError otherwise.
Rgb ParseRgbHex(const std::string& text);
std::string FormatRgb(const Rgb& c);
// Every channel within `tolerance` of the expected one.
bool WithinTolerance(const Rgb& measured, const Rgb& expected, double tolerance);

class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(std::string name, int width, int height, std::vector<std::uint32_t> pixels, std::uint64_t frame);

  bool Empty() const { return m_pixels.empty(); }
  const std::string& Name() const { return m_name; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  // Number of the last video frame drawn before the copy.
  std::uint64_t Frame() const { return m_frame; }

  // Throw HostError when the pixel or region is not inside the picture.
  Rgb At(int x, int y) const;
  Rgb Mean(int x, int y, int width, int height) const;

 private:
  std::string m_name;
  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint32_t> m_pixels;
  std::uint64_t m_frame = 0;
};

}  // namespace belumira
