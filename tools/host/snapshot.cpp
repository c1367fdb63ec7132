/*
 * Reads colours back from a stored picture and compares them with expected ones. ParseRgbHex and
 * Mean both produce an Rgb with channels on a 0 to 255 scale, which WithinTolerance compares and
 * FormatRgb prints. Averages keep their fractions, so a tolerance below 1 is meaningful.
 */
#include "tools/host/snapshot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/host/host_error.h"

namespace belumira {

namespace {
// The top byte is ignored, so its content never affects a comparison.
Rgb Unpack(std::uint32_t p) {
  return Rgb{static_cast<double>((p >> 16) & 0xFF), static_cast<double>((p >> 8) & 0xFF),
             static_cast<double>(p & 0xFF)};
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

Rgb ParseRgbHex(const std::string& text) {
  if (text.size() != 6) throw HostError("colour '" + text + "' is not RRGGBB");
  // strtoul alone would accept a sign, leading blanks or a 0x prefix, so "0x12AB" has to be
  // refused here.
  for (char c : text)
    if (!IsHexDigit(c)) throw HostError("colour '" + text + "' is not RRGGBB");
  return Unpack(static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16)));
}

std::string FormatRgb(const Rgb& c) {
  char buf[64];
  // The hex part is rounded and the decimals show what was measured: a channel of 127.5 prints as
  // 80 and 127.5.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X (%.1f, %.1f, %.1f)", static_cast<unsigned>(std::lround(c.r)),
                static_cast<unsigned>(std::lround(c.g)), static_cast<unsigned>(std::lround(c.b)), c.r, c.g, c.b);
  return buf;
}

bool WithinTolerance(const Rgb& measured, const Rgb& expected, double tolerance) {
  return std::fabs(measured.r - expected.r) <= tolerance && std::fabs(measured.g - expected.g) <= tolerance &&
         std::fabs(measured.b - expected.b) <= tolerance;
}

Snapshot::Snapshot(std::string name, int width, int height, std::vector<std::uint32_t> pixels, std::uint64_t frame)
    : m_name(std::move(name)), m_width(width), m_height(height), m_pixels(std::move(pixels)), m_frame(frame) {}

// A one-pixel region shares Mean's checks for an empty snapshot and for bounds.
Rgb Snapshot::At(int x, int y) const { return Mean(x, y, 1, 1); }

Rgb Snapshot::Mean(int x, int y, int width, int height) const {
  if (Empty()) throw HostError("no snapshot taken yet");
  // Subtracting from the picture size avoids the overflow that x + width could cause. In a
  // 640-wide picture, x = 630 with width 10 passes, and width 11 fails because 630 > 629.
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > m_width - width || y > m_height - height) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "region %d,%d %dx%d is not inside the %dx%d snapshot", x, y, width, height, m_width,
                  m_height);
    throw HostError(buf);
  }
  // Integer sums: the host's device runs the x87 unit in single precision
  // (no D3DCREATE_FPU_PRESERVE), where a long double-typed sum drifts.
  std::uint64_t r = 0, g = 0, b = 0;
  for (int row = y; row < y + height; ++row) {
    for (int col = x; col < x + width; ++col) {
      // The cast comes before the multiplication, so the index is computed in size_t rather than
      // int.
      const std::uint32_t p = m_pixels[static_cast<std::size_t>(row) * m_width + col];
      r += (p >> 16) & 0xFF;
      g += (p >> 8) & 0xFF;
      b += p & 0xFF;
    }
  }
  const double n = static_cast<double>(width) * height;
  return Rgb{static_cast<double>(r) / n, static_cast<double>(g) / n, static_cast<double>(b) / n};
}

}  // namespace belumira
