/*
 * Implements the graphics interface on Direct3D 9 and D3DX, over a device that the host supplies.
 * WrapHostDevice builds the device wrapper, and its create and get calls hand out textures,
 * surfaces, sprites and fonts that each own a COM reference. When such an object comes back as an
 * argument, an unchecked downcast reaches the native pointer, so it must have been made by this
 * backend. Formats, pools and flags cross as plain numbers, and HRESULTs go back to the caller,
 * with many failures logged on the way.
 */
#include "graphics/graphics_device_d3d9.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>

#include "base/com_ptr.h"
#include "base/log.h"

namespace belumira::gfx {
namespace {

// Everything but View becomes the projection, so a further TransformKind would need its own case
// here.
D3DTRANSFORMSTATETYPE ToD3D(TransformKind kind) { return kind == TransformKind::View ? D3DTS_VIEW : D3DTS_PROJECTION; }

// Wide() only reinterprets the pointer, so the build has to stop where wchar_t is not two bytes.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 texts pass straight through");
// Rect and Vector3 pointers are reinterpreted as the native types. Only the sizes are compared
// here, so the order and types of the members have to be kept in step by hand.
static_assert(sizeof(Rect) == sizeof(RECT) && sizeof(Vector3) == sizeof(D3DXVECTOR3), "same layouts");
// The create calls cast these enums straight to the native ones; a changed enumerator would
// otherwise silently ask for another format.
static_assert(static_cast<std::uint32_t>(Format::A8R8G8B8) == D3DFMT_A8R8G8B8 &&
                  static_cast<std::uint32_t>(Format::X8R8G8B8) == D3DFMT_X8R8G8B8 &&
                  static_cast<std::uint32_t>(Format::FromFile) == static_cast<std::uint32_t>(D3DFMT_FROM_FILE),
              "formats are D3DFORMAT values");
static_assert(static_cast<std::uint32_t>(Pool::Managed) == D3DPOOL_MANAGED &&
                  static_cast<std::uint32_t>(Pool::SystemMem) == D3DPOOL_SYSTEMMEM,
              "pools are D3DPOOL values");
static_assert(usage::kRenderTarget == D3DUSAGE_RENDERTARGET && usage::kDynamic == D3DUSAGE_DYNAMIC &&
                  lock::kDiscard == D3DLOCK_DISCARD && lock::kReadOnly == D3DLOCK_READONLY &&
                  clear::kTarget == D3DCLEAR_TARGET,
              "usage, lock and clear bits");
static_assert(sprite::kAlphaBlend == D3DXSPRITE_ALPHABLEND && sprite::kSortTexture == D3DXSPRITE_SORT_TEXTURE &&
                  dt::kCalcRect == DT_CALCRECT && dt::kWordBreak == DT_WORDBREAK && dt::kSingleLine == DT_SINGLELINE,
              "sprite and text flags");
static_assert(texcaps::kPow2 == D3DPTEXTURECAPS_POW2 &&
                  texcaps::kNonPow2Conditional == D3DPTEXTURECAPS_NONPOW2CONDITIONAL,
              "texture caps");

// Nothing is copied: the result points into the caller's text and lives only as long as it does.
const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// A native format without an enumerator keeps its number through the cast, so a switch over Format
// needs a default branch.
void ToDesc(const D3DSURFACE_DESC& d, SurfaceDesc& out) {
  out.format = static_cast<Format>(d.Format);
  out.usage = d.Usage;
  out.pool = static_cast<Pool>(d.Pool);
  out.width = d.Width;
  out.height = d.Height;
}

// A null out means the caller did not ask for the image's details.
void ToInfo(const D3DXIMAGE_INFO& i, ImageInfo* out) {
  if (out == nullptr) return;
  out->width = i.Width;
  out->height = i.Height;
  out->depth = i.Depth;
  out->mipLevels = i.MipLevels;
  out->format = static_cast<Format>(i.Format);
}

// Takes over the reference its creator gives up with Detach, so no AddRef belongs here.
class D3D9Surface : public Surface {
 public:
  explicit D3D9Surface(IDirect3DSurface9* surface) : m_surface(surface) {}
  IDirect3DSurface9* Get() const { return m_surface.Get(); }

  // On failure out keeps what it held, so callers must check the result before using it.
  HResult GetDesc(SurfaceDesc& out) override {
    D3DSURFACE_DESC d{};
    HRESULT hr = m_surface->GetDesc(&d);
    if (SUCCEEDED(hr)) ToDesc(d, out);
    return hr;
  }
  // A null rect locks the whole surface. The bits stay valid until UnlockRect, and rows must be
  // stepped by pitch, not by width: a row of 100 four-byte pixels fills 400 bytes, but the pitch
  // may be larger.
  HResult LockRect(LockedRect& out, const Rect* rect, std::uint32_t flags) override {
    D3DLOCKED_RECT locked{};
    HRESULT hr = m_surface->LockRect(&locked, reinterpret_cast<const RECT*>(rect), flags);
    if (SUCCEEDED(hr)) out = LockedRect{locked.Pitch, locked.pBits};
    return hr;
  }
  HResult UnlockRect() override { return m_surface->UnlockRect(); }

 private:
  ComPtr<IDirect3DSurface9> m_surface;
};

class D3D9Texture : public Texture {
 public:
  explicit D3D9Texture(IDirect3DTexture9* texture) : m_texture(texture) {}
  IDirect3DTexture9* Get() const { return m_texture.Get(); }

  HResult GetLevelDesc(std::uint32_t level, SurfaceDesc& out) override {
    D3DSURFACE_DESC d{};
    HRESULT hr = m_texture->GetLevelDesc(level, &d);
    if (SUCCEEDED(hr)) ToDesc(d, out);
    return hr;
  }
  // Direct3D adds a reference to the surface it returns; Detach moves that reference into the
  // wrapper, so the local ComPtr does not release it on return.
  HResult GetSurfaceLevel(std::uint32_t level, std::unique_ptr<Surface>& out) override {
    ComPtr<IDirect3DSurface9> surface;
    HRESULT hr = m_texture->GetSurfaceLevel(level, &surface);
    if (FAILED(hr)) return hr;
    out = std::make_unique<D3D9Surface>(surface.Detach());
    return hr;
  }
  // Locks one mip level; UnlockRect has to be called with the same level.
  HResult LockRect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags) override {
    D3DLOCKED_RECT locked{};
    HRESULT hr = m_texture->LockRect(level, &locked, reinterpret_cast<const RECT*>(rect), flags);
    if (SUCCEEDED(hr)) out = LockedRect{locked.Pitch, locked.pBits};
    return hr;
  }
  HResult UnlockRect(std::uint32_t level) override { return m_texture->UnlockRect(level); }
  void PreLoad() override { m_texture->PreLoad(); }

 private:
  ComPtr<IDirect3DTexture9> m_texture;
};

// Null stays null, which lets SetTexture unbind a stage.
IDirect3DTexture9* Native(Texture* texture) { return texture ? static_cast<D3D9Texture*>(texture)->Get() : nullptr; }

class D3D9Sprite : public Sprite {
 public:
  explicit D3D9Sprite(ID3DXSprite* sprite) : m_sprite(sprite) {}
  ID3DXSprite* Get() const { return m_sprite.Get(); }

  HResult Begin(std::uint32_t flags) override { return m_sprite->Begin(flags); }
  HResult End() override { return m_sprite->End(); }
  HResult SetTransform(const Matrix4& transform) override {
    D3DXMATRIX m;
    // Both types hold a 4x4 float array in the same row order, with the translation in row 3, so
    // the bytes copy over without a transpose.
    std::memcpy(m.m, transform.m, sizeof m.m);
    return m_sprite->SetTransform(&m);
  }
  HResult GetTransform(Matrix4& out) override {
    D3DXMATRIX m;
    HRESULT hr = m_sprite->GetTransform(&m);
    if (SUCCEEDED(hr)) std::memcpy(out.m, m.m, sizeof out.m);
    return hr;
  }
  // The source rectangle, center and position are optional pointers and reach D3DX as null when
  // left out. Calls belong between a successful Begin and its End.
  HResult Draw(Texture* texture, const Rect* src, const Vector3* center, const Vector3* position,
               std::uint32_t color) override {
    return m_sprite->Draw(Native(texture), reinterpret_cast<const RECT*>(src),
                          reinterpret_cast<const D3DXVECTOR3*>(center), reinterpret_cast<const D3DXVECTOR3*>(position),
                          color);
  }

 private:
  ComPtr<ID3DXSprite> m_sprite;
};

class D3D9Font : public Font {
 public:
  explicit D3D9Font(ID3DXFont* font) : m_font(font) {}

  // The rect is not const because with dt::kCalcRect D3DX writes the measured size into it instead
  // of drawing. A count of -1 means the text is null-terminated.
  std::int32_t DrawTextW(Sprite* sprite, const char16_t* text, std::int32_t count, Rect* rect, std::uint32_t format,
                         std::uint32_t color) override {
    // Without a sprite, D3DX draws the text with a sprite of its own.
    ID3DXSprite* native = sprite ? static_cast<D3D9Sprite*>(sprite)->Get() : nullptr;
    return m_font->DrawTextW(native, Wide(text), count, reinterpret_cast<RECT*>(rect), format, color);
  }

 private:
  ComPtr<ID3DXFont> m_font;
};

// Pairs with ToInfo: when the caller wants no details, D3DX gets null and leaves the storage
// alone, and ToInfo then skips the copy.
D3DXIMAGE_INFO* InfoOut(ImageInfo* wanted, D3DXIMAGE_INFO& storage) { return wanted ? &storage : nullptr; }

// Does not track what it hands out. Direct3D 9 refuses to reset a device while default-pool
// resources or extra references to its render targets remain, so callers must drop those objects
// before the host resets.
class D3D9GraphicsDevice : public GraphicsDevice {
 public:
  // The host owns the device; we hold our own reference while wrapped.
  explicit D3D9GraphicsDevice(IDirect3DDevice9* device) : m_device(device) { device->AddRef(); }

  // Returns false and leaves out untouched on failure; RenderTargetGuard turns that into kFail.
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

  // A failed read shows only in the log, since the caller receives the identity matrix in its
  // place.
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

  // The host's texture is an opaque pointer that must really be an IDirect3DBaseTexture9. It is
  // bound without a wrapper, so no ownership passes to this class.
  void SetHostTexture(std::uint32_t stage, HostTexture* texture) override {
    m_device->SetTexture(stage, reinterpret_cast<IDirect3DBaseTexture9*>(texture));
  }

  void DrawVideoQuad(const HostVertex* vertices) override {
    // A strip of 2 triangles reads 2 + 2 = 4 vertices, so the array must hold at least four. The
    // vertex format set on the device has to match HostVertex, and Direct3D clears the stream 0
    // binding after this call.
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
    // If the flags cannot be read, the device counts as not multithreaded, the answer that
    // promises less.
    if (FAILED(m_device->GetCreationParameters(&params))) return false;
    return (params.BehaviorFlags & D3DCREATE_MULTITHREADED) != 0;
  }

  // --- Textures, render targets, sprites, fonts, states (ticker, layers) ---
  HResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                        Format format, Pool pool, std::unique_ptr<Texture>& out) override {
    ComPtr<IDirect3DTexture9> texture;
    HRESULT hr = m_device->CreateTexture(width, height, levels, usage, static_cast<D3DFORMAT>(format),
                                         static_cast<D3DPOOL>(pool), &texture, nullptr);
    return Wrap(hr, texture, out, "IDirect3DDevice9::CreateTexture failed");
  }

  HResult D3DXCreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                            Format format, Pool pool, std::unique_ptr<Texture>& out) override {
    ComPtr<IDirect3DTexture9> texture;
    // The leading :: selects the D3DX function; without it the name would find this member. D3DX
    // may adjust size or format to what the device supports, so read the real values with
    // GetLevelDesc.
    HRESULT hr = ::D3DXCreateTexture(m_device.Get(), width, height, levels, usage, static_cast<D3DFORMAT>(format),
                                     static_cast<D3DPOOL>(pool), &texture);
    return Wrap(hr, texture, out, "D3DXCreateTexture failed");
  }

  HResult D3DXCreateTextureFromFileExW(const char16_t* path, const TextureLoadDesc& d, ImageInfo* srcInfo,
                                       std::unique_ptr<Texture>& out) override {
    ComPtr<IDirect3DTexture9> texture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = ::D3DXCreateTextureFromFileExW(
        m_device.Get(), Wide(path), d.width, d.height, d.mipLevels, d.usage, static_cast<D3DFORMAT>(d.format),
        static_cast<D3DPOOL>(d.pool), d.filter, d.mipFilter, d.colorKey, InfoOut(srcInfo, info), nullptr, &texture);
    // The details describe the image in the file, not the texture: a 300x200 picture loaded with
    // kD3DXDefault sizes gets a 512x256 texture, while srcInfo says 300x200. On failure srcInfo is
    // left alone.
    if (SUCCEEDED(hr)) ToInfo(info, srcInfo);
    return Wrap(hr, texture, out, "D3DXCreateTextureFromFileExW failed");
  }

  // Works like the file loader, but reads size bytes from data, which only has to last for the
  // call.
  HResult D3DXCreateTextureFromFileInMemoryEx(const void* data, std::uint32_t size, const TextureLoadDesc& d,
                                              ImageInfo* srcInfo, std::unique_ptr<Texture>& out) override {
    ComPtr<IDirect3DTexture9> texture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = ::D3DXCreateTextureFromFileInMemoryEx(
        m_device.Get(), data, size, d.width, d.height, d.mipLevels, d.usage, static_cast<D3DFORMAT>(d.format),
        static_cast<D3DPOOL>(d.pool), d.filter, d.mipFilter, d.colorKey, InfoOut(srcInfo, info), nullptr, &texture);
    if (SUCCEEDED(hr)) ToInfo(info, srcInfo);
    return Wrap(hr, texture, out, "D3DXCreateTextureFromFileInMemoryEx failed");
  }

  HResult D3DXCreateFontW(const FontDesc& d, std::unique_ptr<Font>& out) override {
    ComPtr<ID3DXFont> font;
    HRESULT hr =
        ::D3DXCreateFontW(m_device.Get(), d.height, d.width, d.weight, d.mipLevels, d.italic ? TRUE : FALSE, d.charSet,
                          d.outputPrecision, d.quality, d.pitchAndFamily, Wide(d.faceName.c_str()), &font);
    if (FAILED(hr) || !font) {
      LOG_LINE_HEX("D3DXCreateFontW failed", hr);
      // A success code without a font becomes E_FAIL, so a caller that tests only the result never
      // goes on with an unset out.
      return FAILED(hr) ? hr : E_FAIL;
    }
    out = std::make_unique<D3D9Font>(font.Detach());
    return hr;
  }

  // The returned surface holds its own reference, which lets RenderTargetGuard keep the host's
  // target alive while another one is bound. An index with no target bound counts as a failure.
  HResult GetRenderTarget(std::uint32_t index, std::unique_ptr<Surface>& out) override {
    ComPtr<IDirect3DSurface9> surface;
    HRESULT hr = m_device->GetRenderTarget(index, &surface);
    if (FAILED(hr) || !surface) {
      LOG_LINE_HEX("IDirect3DDevice9::GetRenderTarget failed", hr);
      return FAILED(hr) ? hr : E_FAIL;
    }
    out = std::make_unique<D3D9Surface>(surface.Detach());
    return hr;
  }

  // A null surface unbinds the target at that index, which Direct3D refuses for index 0. A
  // successful change of target 0 also resets the viewport, so set any custom viewport afterwards.
  HResult SetRenderTarget(std::uint32_t index, Surface* surface) override {
    IDirect3DSurface9* native = surface ? static_cast<D3D9Surface*>(surface)->Get() : nullptr;
    HRESULT hr = m_device->SetRenderTarget(index, native);
    if (FAILED(hr)) LOG_LINE_HEX("IDirect3DDevice9::SetRenderTarget failed", hr);
    return hr;
  }

  HResult SetViewport(const Viewport& v) override {
    // Filled by position, so the order must stay X, Y, Width, Height, MinZ, MaxZ.
    D3DVIEWPORT9 vp{v.x, v.y, v.width, v.height, v.minZ, v.maxZ};
    return m_device->SetViewport(&vp);
  }

  HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override {
    // No rectangles means the whole viewport is cleared, not the whole target when the viewport is
    // smaller.
    return m_device->Clear(0, nullptr, flags, color, z, stencil);
  }

  HResult ClearRect(const Rect& r, std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override {
    // D3DRECT takes edges, not a size: {10, 20, 110, 70} clears 100x50 pixels, still clipped to
    // the viewport.
    const D3DRECT rect{r.left, r.top, r.right, r.bottom};
    return m_device->Clear(1, &rect, flags, color, z, stencil);
  }

  HResult SetTexture(std::uint32_t stage, Texture* texture) override {
    return m_device->SetTexture(stage, Native(texture));
  }

  HResult GetDeviceCaps(DeviceCaps& out) override {
    D3DCAPS9 caps{};
    HRESULT hr = m_device->GetDeviceCaps(&caps);
    if (SUCCEEDED(hr)) out = DeviceCaps{caps.TextureCaps, caps.MaxTextureWidth, caps.MaxTextureHeight};
    return hr;
  }

  HResult GetDisplayModeFormat(Format& out) override {
    D3DDISPLAYMODE mode{};
    // This is the format of the display mode on swap chain 0, which can differ from that of the
    // back buffer.
    HRESULT hr = m_device->GetDisplayMode(0, &mode);
    if (SUCCEEDED(hr)) out = static_cast<Format>(mode.Format);
    return hr;
  }

 private:
  // Shared ending of the texture creators: logs a failure, or moves the reference into a wrapper
  // and leaves the caller's ComPtr empty. S_OK with a null texture returns E_FAIL, so success
  // means that out is set.
  static HResult Wrap(HRESULT hr, ComPtr<IDirect3DTexture9>& texture, std::unique_ptr<Texture>& out,
                      const char* failure) {
    if (FAILED(hr) || !texture) {
      LOG_LINE_HEX(failure, hr);
      return FAILED(hr) ? hr : E_FAIL;
    }
    out = std::make_unique<D3D9Texture>(texture.Detach());
    return hr;
  }

  ComPtr<IDirect3DDevice9> m_device;
};

}  // namespace

// Null in gives null out. Otherwise the pointer must really be an IDirect3DDevice9, because the
// cast cannot check it.
std::unique_ptr<GraphicsDevice> WrapHostDevice(HostDevice* hostDevice) {
  if (hostDevice == nullptr) return nullptr;
  return std::make_unique<D3D9GraphicsDevice>(reinterpret_cast<IDirect3DDevice9*>(hostDevice));
}

}  // namespace belumira::gfx
