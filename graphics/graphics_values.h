#pragma once
// The values of the graphics interface: Direct3D 9's own numbers (formats,
// pools, usages, flags), so the backend passes them straight through and the
// algorithms can quote the platform's constants; and the plain records the
// calls take (rectangles, matrices, descriptions).
#include <cstdint>

namespace belumira::gfx {

struct Matrix4 {
  float m[4][4];

  static Matrix4 Identity();
  // D3DXMatrixOrthoLH: left-handed orthographic projection.
  static Matrix4 OrthoLH(float width, float height, float zNear, float zFar);
  bool operator==(const Matrix4& other) const;
};

struct Viewport {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

enum class TransformKind { View, Projection };

// ---------------------------------------------------------------------------
// Textures, surfaces, render targets, sprites, fonts, texture loading and
// the calls of the ticker, the text box and the layer frames.
// Numeric values (formats, pools, usages, flags, states) are Direct3D 9's own,
// so the backend passes them straight through and the algorithms can quote
// the platform's constants.

// HRESULT: negative is failure.
using HResult = std::int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFail = static_cast<HResult>(0x80004005u);         // E_FAIL
constexpr HResult kInvalidCall = static_cast<HResult>(0x8876086Cu);  // D3DERR_INVALIDCALL
inline bool Failed(HResult hr) { return hr < 0; }
inline bool Succeeded(HResult hr) { return hr >= 0; }

// D3DFORMAT values.
enum class Format : std::uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  FromFile = 0xFFFFFFFDu,  // D3DFMT_FROM_FILE (D3DX loaders only)
};

// D3DPOOL values.
enum class Pool : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2, Scratch = 3 };

// D3DUSAGE_* bits.
namespace usage {
constexpr std::uint32_t kRenderTarget = 0x1;
constexpr std::uint32_t kDynamic = 0x200;
}  // namespace usage

// D3DLOCK_* bits.
namespace lock {
constexpr std::uint32_t kReadOnly = 0x10;
constexpr std::uint32_t kDiscard = 0x2000;
}  // namespace lock

// D3DCLEAR_* bits.
namespace clear {
constexpr std::uint32_t kTarget = 0x1;
}  // namespace clear

// D3DX_DEFAULT and friends, for the D3DX loaders' size, level and filter
// arguments.
constexpr std::uint32_t kD3DXDefault = 0xFFFFFFFFu;
constexpr std::uint32_t kD3DXDefaultNonPow2 = 0xFFFFFFFEu;

// D3DXSPRITE_* bits for Sprite::Begin.
namespace sprite {
constexpr std::uint32_t kAlphaBlend = 0x10;
constexpr std::uint32_t kSortTexture = 0x20;
}  // namespace sprite

// DT_* bits for Font::DrawText.
namespace dt {
constexpr std::uint32_t kLeft = 0x0;
constexpr std::uint32_t kCenter = 0x1;
constexpr std::uint32_t kVCenter = 0x4;
constexpr std::uint32_t kWordBreak = 0x10;
constexpr std::uint32_t kSingleLine = 0x20;
constexpr std::uint32_t kNoClip = 0x100;
constexpr std::uint32_t kCalcRect = 0x400;
}  // namespace dt

// D3DXCreateFont arguments.
namespace font {
constexpr std::uint32_t kWeightNormal = 400;  // FW_NORMAL
constexpr std::uint32_t kWeightBold = 700;    // FW_BOLD
constexpr std::uint32_t kDefaultCharset = 1;  // DEFAULT_CHARSET
constexpr std::uint32_t kOutDefaultPrecis = 0;
constexpr std::uint32_t kDefaultQuality = 0;
constexpr std::uint32_t kDefaultPitchDontCare = 0;  // DEFAULT_PITCH | FF_DONTCARE
}  // namespace font

// D3DPTEXTURECAPS_* bits of DeviceCaps::textureCaps.
namespace texcaps {
constexpr std::uint32_t kPow2 = 0x2;
constexpr std::uint32_t kSquareOnly = 0x20;
constexpr std::uint32_t kNonPow2Conditional = 0x100;
}  // namespace texcaps

// RECT.
struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const Rect&) const = default;
};

// D3DXVECTOR3.
struct Vector3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// D3DSURFACE_DESC, the fields we use.
struct SurfaceDesc {
  Format format = Format::Unknown;
  std::uint32_t usage = 0;
  Pool pool = Pool::Default;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// D3DLOCKED_RECT.
struct LockedRect {
  std::int32_t pitch = 0;
  void* bits = nullptr;
};

// D3DXIMAGE_INFO, the fields we use.
struct ImageInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;
  std::uint32_t mipLevels = 0;
  Format format = Format::Unknown;
};

// D3DCAPS9, the fields we use.
struct DeviceCaps {
  std::uint32_t textureCaps = 0;
  std::uint32_t maxTextureWidth = 0;
  std::uint32_t maxTextureHeight = 0;
};

}  // namespace belumira::gfx
