#pragma once
// The shared graphics interface: the Direct3D 9 / D3DX calls the plug-in
// makes, shaped after those calls, so the renderers read one to one and run
// headless against a recording fake in native tests. The D3D9 backend wraps
// the host's device (graphics_device_d3d9.cpp). Every object here belongs to
// the host's drawing thread.
#include <cstdint>
#include <memory>
#include <string>

#include "base/vdj_plugin_interface.h"
#include "graphics/graphics_values.h"

namespace belumira::gfx {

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
  // IDirect3DResource9::PreLoad: moves the texture's new contents to the
  // device now, so the draw that uses it later does not.
  virtual void PreLoad() = 0;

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

  // --- Textures, render targets, sprites, fonts (ticker, layers) ---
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
  virtual HResult D3DXCreateTextureFromFileInMemoryEx(const void* data, std::uint32_t size, const TextureLoadDesc& desc,
                                                      ImageInfo* srcInfo, std::unique_ptr<Texture>& out) = 0;
  // D3DXCreateFontW.
  virtual HResult D3DXCreateFontW(const FontDesc& desc, std::unique_ptr<Font>& out) = 0;
  // IDirect3DDevice9::GetRenderTarget / SetRenderTarget. Setting a target
  // also resets the viewport to the target's size, as Direct3D does.
  virtual HResult GetRenderTarget(std::uint32_t index, std::unique_ptr<Surface>& out) = 0;
  virtual HResult SetRenderTarget(std::uint32_t index, Surface* surface) = 0;
  virtual HResult SetViewport(const Viewport& viewport) = 0;
  // IDirect3DDevice9::Clear of the whole viewport (no rectangles).
  virtual HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) = 0;
  // IDirect3DDevice9::Clear of one rectangle of the target.
  virtual HResult ClearRect(const Rect& rect, std::uint32_t flags, std::uint32_t color, float z,
                            std::uint32_t stencil) = 0;
  // IDirect3DDevice9::SetTexture with one of our textures (null unbinds).
  virtual HResult SetTexture(std::uint32_t stage, Texture* texture) = 0;
  // IDirect3DDevice9::GetDeviceCaps.
  virtual HResult GetDeviceCaps(DeviceCaps& out) = 0;
  // IDirect3DDevice9::GetDisplayMode(0): the display's format.
  virtual HResult GetDisplayModeFormat(Format& out) = 0;
};

}  // namespace belumira::gfx
