#include "graphics/graphics_device_d3d9.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>

#include "plugin/com_ptr.h"
#include "plugin/log.h"

namespace gfx {
namespace {

D3DTRANSFORMSTATETYPE ToD3D(TransformKind kind) {
  return kind == TransformKind::View ? D3DTS_VIEW : D3DTS_PROJECTION;
}

// ---- Layer frames: picture textures ----
class D3D9Texture : public Texture {
 public:
  explicit D3D9Texture(IDirect3DTexture9* texture) : m_texture(texture) {
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(texture->GetLevelDesc(0, &desc))) {
      m_width = desc.Width;
      m_height = desc.Height;
    }
  }
  std::uint32_t Width() const override { return m_width; }
  std::uint32_t Height() const override { return m_height; }
  IDirect3DTexture9* Get() const { return m_texture.Get(); }

 private:
  ComPtr<IDirect3DTexture9> m_texture;
  std::uint32_t m_width = 0, m_height = 0;
};

class D3D9Sprite : public Sprite {
 public:
  explicit D3D9Sprite(ID3DXSprite* sprite) : m_sprite(sprite) {}
  ID3DXSprite* Get() const { return m_sprite.Get(); }

  // ---- Layer frames ----
  void SetTransform(const Matrix4& matrix) override {
    D3DXMATRIX m;
    std::memcpy(&m, matrix.m, sizeof matrix.m);
    m_sprite->SetTransform(&m);
  }
  bool DrawTexture(Texture& texture, std::uint32_t flags, std::uint32_t argb) override {
    HRESULT hr = m_sprite->Begin(flags);
    if (FAILED(hr)) {
      LOG_LINE_HEX("ID3DXSprite::Begin failed", hr);
      return false;
    }
    const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
    hr = m_sprite->Draw(static_cast<D3D9Texture&>(texture).Get(), nullptr, nullptr, &origin, argb);
    m_sprite->End();
    if (FAILED(hr)) {
      LOG_LINE_HEX("ID3DXSprite::Draw failed", hr);
      return false;
    }
    return true;
  }

 private:
  ComPtr<ID3DXSprite> m_sprite;
};

class D3D9GraphicsDevice : public GraphicsDevice {
 public:
  // The host owns the device; we hold our own reference while wrapped.
  explicit D3D9GraphicsDevice(IDirect3DDevice9* device) : m_device(device) { device->AddRef(); }

  bool GetViewport(Viewport& out) override {
    D3DVIEWPORT9 vp{};
    HRESULT hr = m_device->GetViewport(&vp);
    if (FAILED(hr)) {
      LOG_LINE_HEX("IDirect3DDevice9::GetViewport failed", hr);
      return false;
    }
    out = Viewport{vp.X, vp.Y, vp.Width, vp.Height, vp.MinZ, vp.MaxZ};
    return true;
  }

  Matrix4 GetTransform(TransformKind kind) override {
    D3DMATRIX m{};
    HRESULT hr = m_device->GetTransform(ToD3D(kind), &m);
    if (FAILED(hr)) {
      LOG_LINE_HEX("IDirect3DDevice9::GetTransform failed", hr);
      return Matrix4::Identity();
    }
    Matrix4 r;
    std::memcpy(r.m, m.m, sizeof r.m);
    return r;
  }

  void SetTransform(TransformKind kind, const Matrix4& matrix) override {
    D3DMATRIX m;
    std::memcpy(m.m, matrix.m, sizeof m.m);
    m_device->SetTransform(ToD3D(kind), &m);
  }

  void SetHostTexture(std::uint32_t stage, HostTexture* texture) override {
    m_device->SetTexture(stage, reinterpret_cast<IDirect3DBaseTexture9*>(texture));
  }

  void DrawVideoQuad(const HostVertex* vertices) override {
    HRESULT hr = m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(HostVertex));
    if (FAILED(hr)) LOG_LINE_HEX("DrawPrimitiveUP of the video quad failed", hr);
  }

  std::unique_ptr<Sprite> CreateSprite() override {
    ID3DXSprite* sprite = nullptr;
    HRESULT hr = D3DXCreateSprite(m_device.Get(), &sprite);
    if (FAILED(hr) || sprite == nullptr) {
      LOG_LINE_HEX("D3DXCreateSprite failed", hr);
      return nullptr;
    }
    return std::make_unique<D3D9Sprite>(sprite);
  }

  bool IsMultithreaded() override {
    D3DDEVICE_CREATION_PARAMETERS params{};
    if (FAILED(m_device->GetCreationParameters(&params))) return false;
    return (params.BehaviorFlags & D3DCREATE_MULTITHREADED) != 0;
  }

  // ---- Layer frames and the image rotator ----
  RenderTargetQuery GetRenderTargetDesc(SurfaceDesc& out) override {
    ComPtr<IDirect3DSurface9> target;
    HRESULT hr = m_device->GetRenderTarget(0, &target);
    if (FAILED(hr) || !target) {
      LOG_LINE_HEX("IDirect3DDevice9::GetRenderTarget failed", hr);
      return RenderTargetQuery::NoRenderTarget;
    }
    D3DSURFACE_DESC desc{};
    hr = target->GetDesc(&desc);
    if (FAILED(hr)) {
      LOG_LINE_HEX("IDirect3DSurface9::GetDesc failed", hr);
      return RenderTargetQuery::NoDesc;
    }
    out = SurfaceDesc{desc.Width, desc.Height, static_cast<std::uint32_t>(desc.Format)};
    return RenderTargetQuery::Ok;
  }

  std::uint32_t MaxTextureSize() override {
    D3DCAPS9 caps{};
    if (FAILED(m_device->GetDeviceCaps(&caps))) return 2048;  // every D3D9 part does this much
    return caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth : caps.MaxTextureHeight;
  }

  std::unique_ptr<Texture> CreatePictureTexture(const DecodedPicture& picture) override {
    if (!picture.encoded.empty()) return CreateFromFileInMemory(picture);
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
      return nullptr;
    ComPtr<IDirect3DTexture9> texture;
    HRESULT hr = m_device->CreateTexture(picture.width, picture.height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &texture, nullptr);
    if (FAILED(hr) || !texture) {
      LOG_LINE_HEX("CreateTexture of a picture failed", hr);
      return nullptr;
    }
    D3DLOCKED_RECT locked{};
    hr = texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD);
    if (FAILED(hr)) {
      LOG_LINE_HEX("LockRect of a picture texture failed", hr);
      return nullptr;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    auto* dest = static_cast<std::uint8_t*>(locked.pBits);
    for (std::uint32_t y = 0; y < picture.height; ++y)
      std::memcpy(dest + static_cast<std::size_t>(locked.Pitch) * y, picture.pixels.data() + static_cast<std::size_t>(picture.width) * y, rowBytes);
    texture->UnlockRect(0);
    return std::make_unique<D3D9Texture>(texture.Detach());
  }

 private:
  // The formats only D3DX reads (DDS, TGA, HDR, PFM, PPM): decoded here, on
  // the drawing thread, the one thread that may use the device.
  std::unique_ptr<Texture> CreateFromFileInMemory(const DecodedPicture& picture) {
    ComPtr<IDirect3DTexture9> texture;
    const UINT width = picture.width == 0 ? D3DX_DEFAULT_NONPOW2 : picture.width;
    const UINT height = picture.height == 0 ? D3DX_DEFAULT_NONPOW2 : picture.height;
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        m_device.Get(), picture.encoded.data(), static_cast<UINT>(picture.encoded.size()), width, height, 1,
        D3DUSAGE_DYNAMIC, D3DFMT_FROM_FILE, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, picture.colorKey, nullptr,
        nullptr, &texture);
    if (FAILED(hr) || !texture) {
      LOG_LINE_HEX("D3DXCreateTextureFromFileInMemoryEx failed", hr);
      return nullptr;
    }
    return std::make_unique<D3D9Texture>(texture.Detach());
  }

 public:

 private:
  ComPtr<IDirect3DDevice9> m_device;
};

}  // namespace

std::unique_ptr<GraphicsDevice> WrapHostDevice(HostDevice* hostDevice) {
  if (hostDevice == nullptr) return nullptr;
  return std::make_unique<D3D9GraphicsDevice>(reinterpret_cast<IDirect3DDevice9*>(hostDevice));
}

}  // namespace gfx
