#pragma once
// The shared graphics interface: the Direct3D 9 / D3DX calls the plug-in
// makes, shaped after those calls, so the renderers read one to one and run
// headless against a recording fake in native tests. The D3D9 backend wraps
// the host's device (graphics_device_d3d9.cpp).
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/vdj_plugin_interface.h"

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

class Texture;

// The shared text sprite (ID3DXSprite).
class Sprite {
 public:
  virtual ~Sprite() = default;

  // ---- Layer frames: a whole texture drawn through a transform ----
  // ID3DXSprite::SetTransform.
  virtual void SetTransform(const Matrix4& matrix) = 0;
  // Begin(flags), Draw(texture, whole, no centre, origin, colour), End.
  // False when Begin or Draw fails.
  virtual bool DrawTexture(Texture& texture, std::uint32_t flags, std::uint32_t argb) = 0;
};

// ---- Layer frames and the image rotator: textures made from pictures ----

// D3DSURFACE_DESC, the parts the layers use.
struct SurfaceDesc {
  std::uint32_t width = 0, height = 0, format = 0;
};

// A picture decoded off the drawing thread: 32-bit 0xAARRGGBB pixels, top row
// first; or, for a format only D3DX reads, the file's bytes, made into a
// texture on the drawing thread (then width and height are the size asked
// for, 0 = the file's own, and colorKey the key to apply).
struct DecodedPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> encoded;
  std::uint32_t colorKey = 0;
};

// A Direct3D texture (IDirect3DTexture9).
class Texture {
 public:
  virtual ~Texture() = default;
  // Level 0 size.
  virtual std::uint32_t Width() const = 0;
  virtual std::uint32_t Height() const = 0;
};

enum class RenderTargetQuery { Ok, NoRenderTarget, NoDesc };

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

  // ---- Layer frames and the image rotator ----
  // GetRenderTarget(0) and its GetDesc.
  virtual RenderTargetQuery GetRenderTargetDesc(SurfaceDesc& out) = 0;
  // The smaller of D3DCAPS9's MaxTextureWidth and MaxTextureHeight.
  virtual std::uint32_t MaxTextureSize() = 0;
  // A dynamic default-pool texture holding the picture: A8R8G8B8 filled from
  // the pixels, or D3DXCreateTextureFromFileInMemoryEx for encoded bytes.
  // Null when it fails (logged).
  virtual std::unique_ptr<Texture> CreatePictureTexture(const DecodedPicture& picture) = 0;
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

}  // namespace gfx
