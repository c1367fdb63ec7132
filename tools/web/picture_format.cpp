/*
 * Tells a picture's format and size from a file's first bytes, without decoding pixels.
 * ReadPictureInfo offers the bytes to one parser per format in turn; each parser checks that
 * enough bytes are there before it indexes them and fills its result only when it accepts. The
 * formats with a signature go first and TGA last, since a TGA header can only be judged by whether
 * it is plausible. The limits on the sides are applied once, after a parser has accepted.
 */
#include "tools/web/picture_format.h"

#include <cstring>

namespace belumira {

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before its shift: as an int, a byte of 0x80 or more moved up by 24 would
// run into the sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool Starts(const std::uint8_t* d, std::size_t n, const char* magic) {
  const std::size_t m = std::strlen(magic);
  return n >= m && std::memcmp(d, magic, m) == 0;
}

bool Png(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  // 24 bytes cover the 8-byte signature, the first chunk's length and type, and IHDR's big-endian
  // width at 16 and height at 20.
  if (n < 24 || !Starts(d, n, "\x89PNG\r\n\x1a\n") || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  info = {"PNG", Be32(d + 16), Be32(d + 20)};
  return true;
}

bool Bmp(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  if (n < 26 || !Starts(d, n, "BM")) return false;
  // The info header follows the 14-byte file header and begins with its own size, which tells the
  // layouts apart.
  const std::uint32_t header = Le32(d + 14);
  if (header == 12) {  // the old OS/2 header: 16-bit sides
    info = {"BMP", Le16(d + 18), Le16(d + 20)};
    return true;
  }
  if (header < 40 || header > 124) return false;
  // A negative height is a top-down picture.
  const auto h = static_cast<std::int32_t>(Le32(d + 22));
  const auto w = static_cast<std::int32_t>(Le32(d + 18));
  // INT32_MIN has no positive counterpart, so it is refused before the negation below. A height of
  // -480 comes out as 480.
  if (w <= 0 || h == 0 || h == INT32_MIN) return false;
  info = {"BMP", static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h < 0 ? -h : h)};
  return true;
}

bool Dds(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  // The magic and the 124-byte header make 128 bytes. The header holds the height (at 12) before
  // the width (at 16).
  if (n < 128 || !Starts(d, n, "DDS ") || Le32(d + 4) != 124) return false;
  info = {"DDS", Le32(d + 16), Le32(d + 12)};
  return true;
}

bool Jpg(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return false;
  // Walk the segments to the first start-of-frame, which holds the size.
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (d[at] != 0xFF) return false;
    const std::uint8_t marker = d[at + 1];
    // A marker may be preceded by extra 0xFF fill bytes, so move on one byte and look again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone, with no length field to skip by.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    const std::uint32_t length = Be16(d + at + 2);
    if (length < 2) return false;
    // C4, C8 and CC lie among the frame markers but do not start a frame.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // Marker, length and sample precision take five bytes, then come height and width at two
      // bytes each: nine from `at`.
      if (length < 7 || at + 9 > n) return false;
      info = {"JPG", Be16(d + at + 7), Be16(d + at + 5)};
      return true;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // the end or the scan, with no frame before
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 puts
    // the next marker at 20.
    at += 2 + length;
  }
  return false;
}

// Whitespace-separated unsigned numbers after a text header; '#' starts a
// comment line (PPM). Stops at `count` numbers.
bool Numbers(const std::uint8_t* d, std::size_t n, std::size_t& at, std::uint32_t* out, int count, bool comments) {
  for (int k = 0; k < count; ++k) {
    // Blanks and comments may alternate, so the blanks are skipped again after each comment.
    for (;;) {
      while (at < n && (d[at] == ' ' || d[at] == '\t' || d[at] == '\r' || d[at] == '\n')) ++at;
      if (comments && at < n && d[at] == '#') {
        while (at < n && d[at] != '\n') ++at;
        continue;
      }
      break;
    }
    std::uint64_t v = 0;
    // Nine digits at most keep the value, up to 999999999, within 32 bits.
    const std::size_t start = at;
    while (at < n && d[at] >= '0' && d[at] <= '9' && at - start < 9) v = v * 10 + (d[at++] - '0');
    if (at == start) return false;
    out[k] = static_cast<std::uint32_t>(v);
  }
  return true;
}

bool Ppm(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  if (n < 3 || d[0] != 'P' || (d[1] != '3' && d[1] != '6')) return false;
  if (d[2] != ' ' && d[2] != '\t' && d[2] != '\r' && d[2] != '\n' && d[2] != '#') return false;
  std::size_t at = 2;
  std::uint32_t v[3];
  // The third number is the largest sample value, which must be 1 to 65535. Only the first 1024
  // bytes are searched, however large the file is.
  if (!Numbers(d, n < 1024 ? n : 1024, at, v, 3, true) || v[2] == 0 || v[2] > 65535) return false;
  info = {"PPM", v[0], v[1]};
  return true;
}

bool Pfm(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  if (n < 3 || d[0] != 'P' || (d[1] != 'F' && d[1] != 'f') || (d[2] != '\n' && d[2] != ' ' && d[2] != '\r'))
    return false;
  std::size_t at = 2;
  std::uint32_t v[2];
  if (!Numbers(d, n < 1024 ? n : 1024, at, v, 2, false)) return false;
  info = {"PFM", v[0], v[1]};
  return true;
}

bool Hdr(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  if (!Starts(d, n, "#?RADIANCE") && !Starts(d, n, "#?RGBE")) return false;
  // Header lines up to a blank one, then "-Y height +X width".
  const std::size_t limit = n < 8192 ? n : 8192;
  std::size_t at = 0;
  while (at < limit) {
    const void* lf = std::memchr(d + at, '\n', limit - at);
    if (lf == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - d);
    if (end == at) {  // the blank line
      ++at;
      break;
    }
    at = end + 1;
  }
  // Only this order of axes is taken, height first; a file with its axes flipped or swapped is
  // refused.
  if (at + 2 > limit || d[at] != '-' || d[at + 1] != 'Y') return false;
  at += 2;
  std::uint32_t h = 0, w = 0;
  if (!Numbers(d, limit, at, &h, 1, false)) return false;
  while (at < limit && d[at] == ' ') ++at;
  if (at + 2 > limit || d[at] != '+' || d[at + 1] != 'X') return false;
  at += 2;
  if (!Numbers(d, limit, at, &w, 1, false)) return false;
  info = {"HDR", w, h};
  return true;
}

// TGA has no magic number: its header's fields must all make sense.
bool Tga(const std::uint8_t* d, std::size_t n, PictureInfo& info) {
  if (n < 18) return false;
  const std::uint8_t idLength = d[0], mapType = d[1], type = d[2], depth = d[16];
  (void)idLength;
  if (mapType > 1) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  // Types 1 and 9 are the colour-mapped ones, so a map must be present for them and absent for the
  // others.
  if ((type == 1 || type == 9) != (mapType == 1)) return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  if (mapType == 1 && (d[7] != 15 && d[7] != 16 && d[7] != 24 && d[7] != 32)) return false;
  if ((d[17] & 0xC0) != 0) return false;  // interleaving: not read by anyone
  info = {"TGA", Le16(d + 12), Le16(d + 14)};
  return true;
}

}  // namespace

bool ReadPictureInfo(const std::uint8_t* data, std::size_t size, PictureInfo& info) {
  // Cleared first, so that a refused file does not leave an earlier call's values behind.
  info = PictureInfo{};
  PictureInfo found;
  const bool known = Png(data, size, found) || Jpg(data, size, found) || Bmp(data, size, found) ||
                     Dds(data, size, found) || Hdr(data, size, found) || Pfm(data, size, found) ||
                     Ppm(data, size, found) || Tga(data, size, found);
  if (!known || found.width == 0 || found.height == 0 || found.width > kMaxPictureSide ||
      found.height > kMaxPictureSide)
    return false;
  info = found;
  return true;
}

}  // namespace belumira
