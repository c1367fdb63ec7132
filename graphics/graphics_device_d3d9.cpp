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

class D3D9Sprite : public Sprite {
 public:
  explicit D3D9Sprite(ID3DXSprite* sprite) : m_sprite(sprite) {}
  ID3DXSprite* Get() const { return m_sprite.Get(); }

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

 private:
  ComPtr<IDirect3DDevice9> m_device;
};

}  // namespace

std::unique_ptr<GraphicsDevice> WrapHostDevice(HostDevice* hostDevice) {
  if (hostDevice == nullptr) return nullptr;
  return std::make_unique<D3D9GraphicsDevice>(reinterpret_cast<IDirect3DDevice9*>(hostDevice));
}

}  // namespace gfx
