/*
 * Judges a picture by its first bytes, without decoding it. The decoder first asks whether GDI+
 * reads the format, and only otherwise has the size parsed here; FitPixelBudget then bounds the
 * size to be made. Formats with a signature are tested before TGA, which is accepted on plausible
 * header fields alone.
 */
#include "layers/picture_header.h"

#include <cmath>
#include <cstring>

namespace belumira {

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned first: shifted by 24 as an int, a value of 0x80 or more
  // would reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The length is checked before the compare, so short input is simply no match. The magic ends at
// its first zero byte, so it cannot contain one.
bool Starts(const std::uint8_t* data, std::size_t size, const char* magic) {
  const std::size_t n = std::strlen(magic);
  return size >= n && std::memcmp(data, magic, n) == 0;
}

// Reads the next decimal number of a PPM/PFM header, skipping blanks and
// comments; false past `end` or without digits.
bool NextNumber(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& out) {
  // A comment is skipped up to its newline, which the next turn then skips as a blank. After "P6",
  // the text "# a", a newline and "640 480" yields 640, and the next call 480, because `p` stays
  // behind the last digit.
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '#')) {
    if (*p == '#')
      while (p < end && *p != '\n') ++p;
    else
      ++p;
  }
  if (p >= end || *p < '0' || *p > '9') return false;
  // 64 bits wide, so the step that passes the 32-bit range is still exact and can be refused
  // below.
  std::uint64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9' && v < 0x100000000ull) v = v * 10 + (*p++ - '0');
  if (v >= 0x100000000ull) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

bool GdiplusReadsPicture(const std::uint8_t* data, std::size_t size) {
  return Starts(data, size, "BM") || Starts(data, size, "\x89PNG") || Starts(data, size, "\xFF\xD8") ||
         Starts(data, size, "GIF8") || Starts(data, size, "II*") || Starts(data, size, "MM");
}

bool D3dxOnlyPictureSize(const std::uint8_t* data, std::size_t size, std::uint32_t& width, std::uint32_t& height) {
  if (Starts(data, size, "DDS ")) {
    // The 4-byte signature and the 124-byte header make 128 bytes; height is stored before width.
    if (size < 128) return false;
    height = Le32(data + 12);
    width = Le32(data + 16);
    return true;
  }
  if (size >= 3 && data[0] == 'P' && ((data[1] >= '1' && data[1] <= '6') || data[1] == 'F' || data[1] == 'f')) {
    const std::uint8_t* p = data + 2;
    // The search stops after 512 bytes, so a long comment cannot make it walk through the whole
    // file.
    const std::uint8_t* end = data + (size < 512 ? size : 512);
    return NextNumber(p, end, width) && NextNumber(p, end, height);
  }
  if (Starts(data, size, "#?RADIANCE") || Starts(data, size, "#?RGBE")) {
    // The resolution line: "-Y <height> +X <width>" after the blank line.
    const std::size_t limit = size < 4096 ? size : 4096;
    for (std::size_t i = 0; i + 1 < limit; ++i) {
      if (data[i] == '\n' && data[i + 1] == '\n') {
        const std::uint8_t* p = data + i + 2;
        const std::uint8_t* end = data + limit;
        // The remaining length is tested before p[0] and p[1] are read. The first blank line
        // decides: without a matching resolution line after it, the picture is refused.
        if (end - p < 4 || (p[0] != '-' && p[0] != '+') || p[1] != 'Y') return false;
        p += 2;
        if (!NextNumber(p, end, height)) return false;
        while (p < end && *p == ' ') ++p;
        if (end - p < 2 || (p[0] != '-' && p[0] != '+') || p[1] != 'X') return false;
        p += 2;
        return NextNumber(p, end, width);
      }
    }
    return false;
  }
  // TGA has no signature: its header has to make sense.
  if (size >= 18) {
    const std::uint8_t mapType = data[1], type = data[2], depth = data[16];
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    if (mapType <= 1 && knownType && knownDepth) {
      width = Le16(data + 12);
      height = Le16(data + 14);
      return true;
    }
  }
  return false;
}

// Both sides are multiplied by the square root of budget / pixels, so their product lands near the
// budget: 8192 x 8192 against 4096 x 4096 gives a scale of 0.5 and 4096 x 4096.
bool FitPixelBudget(std::uint32_t& width, std::uint32_t& height, std::uint64_t budget) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (pixels <= budget || pixels == 0) return false;
  const double scale = std::sqrt(static_cast<double>(budget) / static_cast<double>(pixels));
  std::uint64_t w = static_cast<std::uint64_t>(width * scale);
  std::uint64_t h = static_cast<std::uint64_t>(height * scale);
  // A very thin picture can round down to 0. With a budget of 10, 100 x 1 scales to 31 x 0, is
  // raised to 31 x 1, and the loop below brings it to 10 x 1.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // Rounding may leave it a row over: take one off the longer side.
  while (w * h > budget) {
    if (w >= h && w > 1) {
      --w;
    } else if (h > 1) {
      --h;
    } else {
      // Reached only at 1 x 1 with a budget of 0, where nothing is left to take off.
      break;
    }
  }
  width = static_cast<std::uint32_t>(w);
  height = static_cast<std::uint32_t>(h);
  return true;
}

}  // namespace belumira
