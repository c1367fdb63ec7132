/*
 * Builds the identity and left-handed orthographic matrices and compares matrices.
 */
#include "graphics/graphics_values.h"

#include <cstring>

namespace belumira::gfx {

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
  r.m[2][2] = 1.0f / (zFar - zNear);
  r.m[3][2] = zNear / (zNear - zFar);
  r.m[3][3] = 1.0f;
  return r;
}

// Compares bits, so 0.0f and -0.0f count as different although float comparison calls them equal.
bool Matrix4::operator==(const Matrix4& other) const { return std::memcmp(m, other.m, sizeof m) == 0; }

}  // namespace belumira::gfx
