#pragma once
// The shared graphics interface: the Direct3D 9 / D3DX calls the plug-in
// makes, shaped after those calls, so the renderers read one to one and run
// headless against a recording fake in native tests. The D3D9 backend wraps
// the host's device (graphics_device_d3d9.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/vdj_plugin_interface.h"

namespace gfx {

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
// device states: the calls of the ticker, the text box and the layer frames.
// Numeric values (formats, pools, usages, flags, states) are Direct3D 9's own,
// so the backend passes them straight through and the algorithms can quote
// the platform's constants.

// HRESULT: negative is failure.
using HResult = std::int32_t;
constexpr HResult kOk = 0;
constexpr HResult kFail = static_cast<HResult>(0x80004005u);          // E_FAIL
constexpr HResult kInvalidCall = static_cast<HResult>(0x8876086Cu);   // D3DERR_INVALIDCALL
constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);   // E_OUTOFMEMORY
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
constexpr std::uint32_t kNoOverwrite = 0x1000;
constexpr std::uint32_t kDiscard = 0x2000;
}  // namespace lock

// D3DCLEAR_* bits.
namespace clear {
constexpr std::uint32_t kTarget = 0x1;
constexpr std::uint32_t kZBuffer = 0x2;
constexpr std::uint32_t kStencil = 0x4;
}  // namespace clear

// D3DX_DEFAULT and friends, for the D3DX loaders' size, level and filter
// arguments.
constexpr std::uint32_t kD3DXDefault = 0xFFFFFFFFu;
constexpr std::uint32_t kD3DXDefaultNonPow2 = 0xFFFFFFFEu;

// D3DXSPRITE_* bits for Sprite::Begin.
namespace sprite {
constexpr std::uint32_t kAlphaBlend = 0x10;
constexpr std::uint32_t kSortTexture = 0x20;
constexpr std::uint32_t kDoNotSaveState = 0x40;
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

// D3DRENDERSTATETYPE values we set and restore.
enum class RenderState : std::uint32_t {
  ZEnable = 7,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  AlphaRef = 24,
  AlphaFunc = 25,
  AlphaBlendEnable = 27,
  Lighting = 137,
  ColorWriteEnable = 168,
  BlendOp = 171,
  SeparateAlphaBlendEnable = 206,
  SrcBlendAlpha = 207,
  DestBlendAlpha = 208,
};

// D3DTEXTURESTAGESTATETYPE values.
enum class TextureStageState : std::uint32_t {
  ColorOp = 1,
  ColorArg1 = 2,
  ColorArg2 = 3,
  AlphaOp = 4,
  AlphaArg1 = 5,
  AlphaArg2 = 6,
};

// D3DSAMPLERSTATETYPE values.
enum class SamplerState : std::uint32_t {
  AddressU = 1,
  AddressV = 2,
  MagFilter = 5,
  MinFilter = 6,
  MipFilter = 7,
};

// IDirect3DSurface9.
class Surface {
 public:
  virtual ~Surface() = default;
  virtual HResult GetDesc(SurfaceDesc& out) = 0;
  virtual HResult LockRect(LockedRect& out, const Rect* rect, std::uint32_t flags) = 0;
  virtual HResult UnlockRect() = 0;
};

// IDirect3DTexture9.
class Texture {
 public:
  virtual ~Texture() = default;
  virtual HResult GetLevelDesc(std::uint32_t level, SurfaceDesc& out) = 0;
  virtual HResult GetSurfaceLevel(std::uint32_t level, std::unique_ptr<Surface>& out) = 0;
  virtual HResult LockRect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags) = 0;
  virtual HResult UnlockRect(std::uint32_t level) = 0;

  // Level 0's size; 0 when the description cannot be read.
  std::uint32_t Width() {
    SurfaceDesc d;
    return Succeeded(GetLevelDesc(0, d)) ? d.width : 0;
  }
  std::uint32_t Height() {
    SurfaceDesc d;
    return Succeeded(GetLevelDesc(0, d)) ? d.height : 0;
  }
};

// ID3DXSprite. The text sprite is shared process-wide (g_pTextSprite).
class Sprite {
 public:
  virtual ~Sprite() = default;
  virtual HResult Begin(std::uint32_t flags) = 0;
  virtual HResult End() = 0;
  virtual HResult SetTransform(const Matrix4& transform) = 0;
  virtual HResult GetTransform(Matrix4& out) = 0;
  // color is ARGB (D3DCOLOR); null src/center/position as D3DX allows.
  virtual HResult Draw(Texture* texture, const Rect* src, const Vector3* center, const Vector3* position,
                       std::uint32_t color) = 0;
};

// ID3DXFont. Texts are UTF-16 (wchar_t on Windows).
class Font {
 public:
  virtual ~Font() = default;
  // ID3DXFont::DrawTextW: count -1 for a zero-terminated text. With
  // dt::kCalcRect only measures, widening rect. Returns the text height in
  // pixels, 0 on failure.
  virtual std::int32_t DrawTextW(Sprite* sprite, const char16_t* text, std::int32_t count, Rect* rect,
                                std::uint32_t format, std::uint32_t color) = 0;
};

// The D3DXCreateFont arguments.
struct FontDesc {
  std::int32_t height = 0;
  std::uint32_t width = 0;
  std::uint32_t weight = font::kWeightNormal;
  std::uint32_t mipLevels = 1;
  bool italic = false;
  std::uint32_t charSet = font::kDefaultCharset;
  std::uint32_t outputPrecision = font::kOutDefaultPrecis;
  std::uint32_t quality = font::kDefaultQuality;
  std::uint32_t pitchAndFamily = font::kDefaultPitchDontCare;
  std::u16string faceName;
};

// The D3DXCreateTextureFromFileEx / ...InMemoryEx arguments after the source.
struct TextureLoadDesc {
  std::uint32_t width = kD3DXDefault;
  std::uint32_t height = kD3DXDefault;
  std::uint32_t mipLevels = kD3DXDefault;
  std::uint32_t usage = 0;
  Format format = Format::Unknown;
  Pool pool = Pool::Managed;
  std::uint32_t filter = kD3DXDefault;
  std::uint32_t mipFilter = kD3DXDefault;
  std::uint32_t colorKey = 0;  // ARGB; 0 = no keying
};

class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;

  // IDirect3DDevice9::GetViewport; false when the call fails.
  virtual bool GetViewport(Viewport& out) = 0;
  virtual Matrix4 GetTransform(TransformKind kind) = 0;
  virtual void SetTransform(TransformKind kind, const Matrix4& matrix) = 0;
  // SetTexture on a stage with the host's own texture.
  virtual void SetHostTexture(std::uint32_t stage, HostTexture* texture) = 0;
  // DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, 24): the host's video quad.
  virtual void DrawVideoQuad(const HostVertex* vertices) = 0;
  // D3DXCreateSprite; null when it fails.
  virtual std::unique_ptr<Sprite> CreateSprite() = 0;
  // IDirect3DDevice9::GetCreationParameters: was the device made thread-safe?
  virtual bool IsMultithreaded() = 0;

  // --- Textures, render targets, sprites, fonts, states (ticker, layers) ---
  // IDirect3DDevice9::CreateTexture: exactly the size asked for.
  virtual HResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                Format format, Pool pool, std::unique_ptr<Texture>& out) = 0;
  // D3DXCreateTexture: may round the size up to what the device supports.
  virtual HResult D3DXCreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                    std::uint32_t usage, Format format, Pool pool, std::unique_ptr<Texture>& out) = 0;
  // D3DXCreateTextureFromFileExW (no palette); srcInfo may be null.
  virtual HResult D3DXCreateTextureFromFileExW(const char16_t* path, const TextureLoadDesc& desc, ImageInfo* srcInfo,
                                               std::unique_ptr<Texture>& out) = 0;
  // D3DXCreateTextureFromFileInMemoryEx (no palette); srcInfo may be null.
  virtual HResult D3DXCreateTextureFromFileInMemoryEx(const void* data, std::uint32_t size,
                                                      const TextureLoadDesc& desc, ImageInfo* srcInfo,
                                                      std::unique_ptr<Texture>& out) = 0;
  // D3DXGetImageInfoFromFileW.
  virtual HResult D3DXGetImageInfoFromFileW(const char16_t* path, ImageInfo& out) = 0;
  // D3DXCreateFontW.
  virtual HResult D3DXCreateFontW(const FontDesc& desc, std::unique_ptr<Font>& out) = 0;
  // IDirect3DDevice9::GetRenderTarget / SetRenderTarget. Setting a target
  // also resets the viewport to the target's size, as Direct3D does.
  virtual HResult GetRenderTarget(std::uint32_t index, std::unique_ptr<Surface>& out) = 0;
  virtual HResult SetRenderTarget(std::uint32_t index, Surface* surface) = 0;
  virtual HResult SetViewport(const Viewport& viewport) = 0;
  // IDirect3DDevice9::Clear of the whole viewport (no rectangles).
  virtual HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) = 0;
  // IDirect3DDevice9::SetTexture with one of our textures (null unbinds).
  virtual HResult SetTexture(std::uint32_t stage, Texture* texture) = 0;
  virtual HResult GetRenderState(RenderState state, std::uint32_t& value) = 0;
  virtual HResult SetRenderState(RenderState state, std::uint32_t value) = 0;
  virtual HResult GetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t& value) = 0;
  virtual HResult SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) = 0;
  virtual HResult GetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t& value) = 0;
  virtual HResult SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) = 0;
  // IDirect3DDevice9::GetDeviceCaps.
  virtual HResult GetDeviceCaps(DeviceCaps& out) = 0;
  // IDirect3DDevice9::GetDisplayMode(0): the display's format.
  virtual HResult GetDisplayModeFormat(Format& out) = 0;
  // GetDeviceCaps(screen DC, LOGPIXELSY): the screen's vertical pixels per inch.
  virtual std::int32_t ScreenPixelsPerInchY() = 0;
};

// Saves the view and projection transforms and puts them back on every exit
// path, so an error while drawing never leaves our matrices on the host.
class TransformGuard {
 public:
  explicit TransformGuard(GraphicsDevice& device)
      : m_device(device),
        m_view(device.GetTransform(TransformKind::View)),
        m_projection(device.GetTransform(TransformKind::Projection)) {}
  TransformGuard(const TransformGuard&) = delete;
  TransformGuard& operator=(const TransformGuard&) = delete;
  ~TransformGuard() {
    m_device.SetTransform(TransformKind::View, m_view);
    m_device.SetTransform(TransformKind::Projection, m_projection);
  }

 private:
  GraphicsDevice& m_device;
  Matrix4 m_view;
  Matrix4 m_projection;
};

// Keeps render target 0 and the viewport of the moment, and puts both back on
// every exit path, so an error while drawing into one of our textures never
// leaves it bound as the host's target.
class RenderTargetGuard {
 public:
  explicit RenderTargetGuard(GraphicsDevice& device) : m_device(device) {
    m_result = device.GetRenderTarget(0, m_saved);
    if (Succeeded(m_result) && !device.GetViewport(m_viewport)) m_result = kFail;
  }
  RenderTargetGuard(const RenderTargetGuard&) = delete;
  RenderTargetGuard& operator=(const RenderTargetGuard&) = delete;
  ~RenderTargetGuard() { Restore(); }

  // The result of reading the target; nothing is restored after a failure.
  HResult Result() const { return m_result; }
  // Puts the kept target back now (the destructor then does nothing).
  void Restore() {
    if (!m_saved) return;
    m_device.SetRenderTarget(0, m_saved.get());
    m_device.SetViewport(m_viewport);
    m_saved.reset();
  }

 private:
  GraphicsDevice& m_device;
  std::unique_ptr<Surface> m_saved;
  Viewport m_viewport;
  HResult m_result = kOk;
};

// Sets device states and puts the values they had back, latest first, when
// it goes out of scope.
class StateGuard {
 public:
  explicit StateGuard(GraphicsDevice& device) : m_device(device) {}
  StateGuard(const StateGuard&) = delete;
  StateGuard& operator=(const StateGuard&) = delete;
  ~StateGuard() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      switch (it->kind) {
        case Kind::Render:
          m_device.SetRenderState(static_cast<RenderState>(it->type), it->value);
          break;
        case Kind::Stage:
          m_device.SetTextureStageState(it->index, static_cast<TextureStageState>(it->type), it->value);
          break;
        case Kind::Sampler:
          m_device.SetSamplerState(it->index, static_cast<SamplerState>(it->type), it->value);
          break;
      }
    }
  }

  void SetRenderState(RenderState state, std::uint32_t value) {
    std::uint32_t old = 0;
    if (Succeeded(m_device.GetRenderState(state, old))) m_saved.push_back({Kind::Render, 0, static_cast<std::uint32_t>(state), old});
    m_device.SetRenderState(state, value);
  }
  void SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) {
    std::uint32_t old = 0;
    if (Succeeded(m_device.GetTextureStageState(stage, type, old)))
      m_saved.push_back({Kind::Stage, stage, static_cast<std::uint32_t>(type), old});
    m_device.SetTextureStageState(stage, type, value);
  }
  void SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) {
    std::uint32_t old = 0;
    if (Succeeded(m_device.GetSamplerState(sampler, type, old)))
      m_saved.push_back({Kind::Sampler, sampler, static_cast<std::uint32_t>(type), old});
    m_device.SetSamplerState(sampler, type, value);
  }

 private:
  enum class Kind { Render, Stage, Sampler };
  struct Saved {
    Kind kind;
    std::uint32_t index;
    std::uint32_t type;
    std::uint32_t value;
  };
  GraphicsDevice& m_device;
  std::vector<Saved> m_saved;
};

// Begins a sprite and ends it on every exit path: a sprite left begun after
// an error would refuse every later Begin.
class SpriteScope {
 public:
  SpriteScope(Sprite& sprite, std::uint32_t flags) : m_sprite(sprite), m_result(sprite.Begin(flags)) {}
  SpriteScope(const SpriteScope&) = delete;
  SpriteScope& operator=(const SpriteScope&) = delete;
  ~SpriteScope() {
    if (Succeeded(m_result)) m_sprite.End();
  }
  HResult Result() const { return m_result; }

 private:
  Sprite& m_sprite;
  HResult m_result;
};

// Float colour to D3DCOLOR ARGB: each channel clamped to 0..1, times 255,
// plus 0.5, truncated.
std::uint8_t ColorChannelByte(float c);
std::uint32_t ToArgb(float r, float g, float b, float a);

}  // namespace gfx
