/*
 * Plain arithmetic for the graphics interface, without device calls: building and comparing
 * matrices, and turning float colours into ARGB.
 */
#include "graphics/graphics_device.h"

#include <cstring>

namespace gfx {

Matrix4 Matrix4::Identity() {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
  return r;
}

Matrix4 Matrix4::OrthoLH(float width, float height, float zNear, float zFar) {
  // Same terms as D3DXMatrixOrthoLH.
  Matrix4 r{};
  r.m[0][0] = 2.0f / width;
  r.m[1][1] = 2.0f / height;
  // Maps zNear to 0 and zFar to 1: for 1 and 101 the terms are 0.01 and -0.01. Equal planes or a
  // zero size would divide by zero.
  r.m[2][2] = 1.0f / (zFar - zNear);
  r.m[3][2] = zNear / (zNear - zFar);
  r.m[3][3] = 1.0f;
  return r;
}

// Compares bits, so 0.0 and -0.0 count as different.
bool Matrix4::operator==(const Matrix4& other) const { return std::memcmp(m, other.m, sizeof m) == 0; }

}  // namespace gfx

namespace gfx {

std::uint8_t ColorChannelByte(float c) {
  if (c >= 1.0f) return 255;
  if (!(c > 0.0f)) return 0;  // also NaN
  return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

std::uint32_t ToArgb(float r, float g, float b, float a) {
  return (std::uint32_t{ColorChannelByte(a)} << 24) | (std::uint32_t{ColorChannelByte(r)} << 16) |
         (std::uint32_t{ColorChannelByte(g)} << 8) | std::uint32_t{ColorChannelByte(b)};
}

}  // namespace gfx
