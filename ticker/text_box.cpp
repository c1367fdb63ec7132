#include "ticker/text_box.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/plugin_error.h"
#include "graphics/graphics_guards.h"
#include "graphics/placement.h"

namespace belumira {

namespace {

// Sides of the area drawn: the composite's filtering reads a texel beyond
// what it draws, so what it may read is cleared too.
constexpr std::int32_t kTextSlack = 4;
constexpr std::int32_t kFilterSlack = 2;

gfx::Rect Union(const gfx::Rect& a, const gfx::Rect& b) {
  return gfx::Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

gfx::Rect Grow(const gfx::Rect& r, std::int32_t by, std::int32_t w, std::int32_t h) {
  return gfx::Rect{std::max(0, r.left - by), std::max(0, r.top - by), std::min(w, r.right + by),
                   std::min(h, r.bottom + by)};
}

bool FormatHasAlpha(gfx::Format f) {
  switch (f) {
    case gfx::Format::R8G8B8:
    case gfx::Format::X8R8G8B8:
    case gfx::Format::R5G6B5:
    case gfx::Format::X1R5G5B5:
      return false;
    default:
      return true;
  }
}

float Unit(std::uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; }
// What an 8-bit target keeps of a value in 0..1.
float Stored(float v) { return static_cast<float>(Color::ArgbChannel(v)) / 255.0f; }
std::uint32_t Argb(float a, float r, float g, float b) {
  return std::uint32_t{Color::ArgbChannel(a)} << 24 | std::uint32_t{Color::ArgbChannel(r)} << 16 |
         std::uint32_t{Color::ArgbChannel(g)} << 8 | std::uint32_t{Color::ArgbChannel(b)};
}

}  // namespace

TextBox::TextBox() = default;
TextBox::~TextBox() { ReleaseBoxObjects(); }

void TextBox::SetBoxColor(std::uint32_t packed) {
  const Color color = Color::FromPacked(packed);
  MutexLock guard(m_colorLock);
  m_boxColor = color;
  m_boxArgb.store(color.ToArgb(), std::memory_order_relaxed);
}

Color TextBox::BoxColor() const {
  MutexLock guard(m_colorLock);
  return m_boxColor;
}

bool TextBox::SetBoxImage(const char16_t* path) {
  std::size_t n = 0;
  while (path != nullptr && n <= kMaxPath && path[n] != u'\0') ++n;
  // A longer path cut to the field would name another file: refused.
  if (n > kMaxPath) {
    LOG_LINE("Box picture path too long, refused");
    return false;
  }
  MutexLock guard(m_pathLock);
  // "No picture" while none is shown nor on its way asks for nothing.
  if (n == 0 && !m_imageShown && !ImageDirty()) return true;
  std::copy(path, path + n, ImagePath);
  ImagePath[n] = u'\0';
  ++m_imageRequested;
  return true;
}

std::u16string TextBox::GetImagePath() const {
  MutexLock guard(m_pathLock);
  return ImagePath;
}

void TextBox::CreateBoxObjects(gfx::GraphicsDevice& device) {
  m_device = &device;
  {
    std::unique_ptr<gfx::Surface> deviceRenderTarget;
    if (gfx::Failed(device.GetRenderTarget(0, deviceRenderTarget)))
      throw PluginError("g_pDevice->GetRenderTarget failed");
    if (gfx::Failed(deviceRenderTarget->GetDesc(m_targetDesc)))
      throw PluginError("pDeviceRenderTarget->GetDesc failed");
  }
  const std::uint32_t tw = m_targetDesc.width, th = m_targetDesc.height;
  for (int i = 0; i < 2; ++i) {
    std::swap(m_pBoxTexture, m_pOtherBoxTexture);
    std::swap(m_pBoxSurface, m_pOtherBoxSurface);
    if (gfx::Failed(device.D3DXCreateTexture(tw, th, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                             m_targetDesc.pool, m_pBoxTexture)))
      throw PluginError("D3DXCreateTexture failed");
    if (gfx::Failed(m_pBoxTexture->GetSurfaceLevel(0, m_pBoxSurface)))
      throw PluginError("m_pBoxTexture->GetSurfaceLevel failed");
  }
  // The first frame draws into the one made last.
  std::swap(m_pBoxTexture, m_pOtherBoxTexture);
  std::swap(m_pBoxSurface, m_pOtherBoxSurface);
  m_pBackground = device.CreateSprite();
  if (!m_pBackground) throw PluginError("D3DXCreateSprite(m_pBackground) failed");
  m_pRenderBox = device.CreateSprite();
  if (!m_pRenderBox) throw PluginError("D3DXCreateSprite(m_pRenderBox) failed");
  if (gfx::Failed(device.CreateTexture(tw, th, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8, m_targetDesc.pool,
                                       m_pDummyTexture)))
    throw PluginError("CreateTexture(m_pDummyTexture) failed");
  m_boxMatrix = gfx::Matrix4::Identity();
}

void TextBox::ReleaseBoxObjects() {
  m_pBoxTexture.reset();
  m_pBoxSurface.reset();
  m_pOtherBoxTexture.reset();
  m_pOtherBoxSurface.reset();
  m_pBackground.reset();
  m_pRenderBox.reset();
  {
    MutexLock guard(m_pathLock);
    m_pImageTexture.reset();
    m_imageShown = false;
  }
  m_pDummyTexture.reset();
  m_dummyFilled = false;
  m_kept.reset();
  m_finish = Finish::Nothing;
  m_device = nullptr;
}

void TextBox::ReloadBoxImage() {
  std::u16string path;
  std::uint32_t request;
  {
    MutexLock guard(m_pathLock);
    m_pImageTexture.reset();
    m_imageShown = false;
    path = ImagePath;
    request = m_imageRequested;
  }
  if (path.empty()) {
    m_imageLoaded = request;
    return;
  }
  std::unique_ptr<gfx::Texture> texture;
  // A failure leaves the request pending: the next frame tries again.
  if (gfx::Failed(m_device->D3DXCreateTextureFromFileExW(path.c_str(), gfx::TextureLoadDesc{}, nullptr, texture)))
    throw PluginError("D3DXCreateTextureFromFile(D3DXCreateTextureFromFile) failed");
  {
    MutexLock guard(m_pathLock);
    // A newer request came during the load: this picture is not wanted,
    // the next frame loads that one.
    if (request == m_imageRequested) {
      gfx::SurfaceDesc desc;
      m_imageOpaque = gfx::Succeeded(texture->GetLevelDesc(0, desc)) && !FormatHasAlpha(desc.format);
      m_pImageTexture = std::move(texture);
      m_imageShown = true;
    }
  }
  m_imageLoaded = request;
}

gfx::Rect TextBox::BandRect() {
  const float padding = Padding;  // one read
  const float th = static_cast<float>(m_targetDesc.height);
  const float dh = m_pDummyTexture ? static_cast<float>(m_pDummyTexture->Height()) : th;
  const float top = (1.0f - padding) * dh * 0.5f;
  return gfx::Rect{0, static_cast<std::int32_t>(std::floor(top)), static_cast<std::int32_t>(m_targetDesc.width),
                   static_cast<std::int32_t>(std::ceil(top + th * padding))};
}

bool TextBox::BackgroundOpaque() const { return m_pImageTexture == nullptr || m_imageOpaque; }

void TextBox::FillDummy(std::uint32_t argb) {
  if (m_dummyFilled && m_dummyColor == argb && m_pass == BoxPass::Bounded) return;
  gfx::RenderTargetGuard kept(*m_device);
  if (gfx::Failed(kept.Result())) throw PluginError("g_pDevice->GetRenderTarget failed");
  std::unique_ptr<gfx::Surface> dummySurface;
  if (gfx::Failed(m_pDummyTexture->GetSurfaceLevel(0, dummySurface)))
    throw PluginError("m_pDummyTexture->GetSurfaceLevel failed");
  m_device->SetRenderTarget(0, dummySurface.get());
  m_device->Clear(gfx::clear::kTarget, argb, 1.0f, 0);
  m_dummyColor = argb;
  m_dummyFilled = true;
}

void TextBox::DrawBoxBackground() {
  const float padding = Padding;
  const float tw = static_cast<float>(m_targetDesc.width), th = static_cast<float>(m_targetDesc.height);
  const std::uint32_t color = BoxColor().ToArgb();
  if (!m_pImageTexture) FillDummy(color);  // before the batch: it changes the target
  gfx::SpriteScope batch(*m_pBackground, gfx::sprite::kAlphaBlend);
  if (m_pImageTexture) {
    const float pw = static_cast<float>(m_pImageTexture->Width()), ph = static_cast<float>(m_pImageTexture->Height());
    m_pBackground->SetTransform(ScaleTranslate(tw / pw, th / ph, 0.0f, 0.0f));
    m_pBackground->Draw(m_pImageTexture.get(), nullptr, nullptr, nullptr, color);
  } else {
    const float dw = static_cast<float>(m_pDummyTexture->Width()), dh = static_cast<float>(m_pDummyTexture->Height());
    m_pBackground->SetTransform(ScaleTranslate(tw / dw, th / dh * padding, 0.0f, (1.0f - padding) * dh * 0.5f));
    m_pBackground->Draw(m_pDummyTexture.get(), nullptr, nullptr, nullptr, color);
  }
}

// The two stages worked out for an opaque picture or the band over nothing:
// stage one leaves colour x alpha and alpha squared in the box texture (8-bit
// each), stage two blends that by alpha x Alpha. One draw with the folded
// colour gives the same pixels without the box texture.
void TextBox::DrawBackgroundDirect() {
  const std::uint8_t boxAlpha = m_frameAlpha;
  const float tw = static_cast<float>(m_targetDesc.width), th = static_cast<float>(m_targetDesc.height);
  const float bw = static_cast<float>(m_pBoxTexture->Width()), bh = static_cast<float>(m_pBoxTexture->Height());
  const gfx::Matrix4 box = MatrixOn(tw, th, bw, bh);
  const float padding = Padding;
  m_boxMatrix = box;
  const std::uint32_t color = m_frameColor;  // the colour the band's texture was filled with
  const float ca = Unit(color, 24), cr = Unit(color, 16), cg = Unit(color, 8), cb = Unit(color, 0);
  const float outer = static_cast<float>(boxAlpha) / 255.0f;
  gfx::Texture* texture = nullptr;
  gfx::Matrix4 inner;
  std::uint32_t modulation = 0;
  if (m_pImageTexture) {
    texture = m_pImageTexture.get();
    const float pw = static_cast<float>(texture->Width()), ph = static_cast<float>(texture->Height());
    inner = ScaleTranslate(tw / pw, th / ph, 0.0f, 0.0f);
    // Texel t: stage one stores t*c*a (colour) and a*a; stage two blends by a*a*Alpha.
    modulation = Argb(Stored(ca * ca) * outer, cr * ca, cg * ca, cb * ca);
  } else {
    texture = m_pDummyTexture.get();  // filled by BeginBox
    const float dw = static_cast<float>(texture->Width()), dh = static_cast<float>(texture->Height());
    inner = ScaleTranslate(tw / dw, th / dh * padding, 0.0f, (1.0f - padding) * dh * 0.5f);
    // Texel c, modulated by c: c*c and a*a; stored c*c*a*a and a^4.
    const float sa = ca * ca;
    const float stored = Stored(sa * sa);
    auto channel = [&](float c) { return c > 0.0f ? Stored(c * c * sa) / c : 0.0f; };
    modulation = Argb(ca > 0.0f ? stored * outer / ca : 0.0f, channel(cr), channel(cg), channel(cb));
  }
  gfx::Matrix4 both =
      ScaleTranslate(inner.m[0][0] * box.m[0][0], inner.m[1][1] * box.m[1][1],
                     inner.m[3][0] * box.m[0][0] + box.m[3][0], inner.m[3][1] * box.m[1][1] + box.m[3][1]);
  m_pRenderBox->SetTransform(both);
  gfx::SpriteScope batch(*m_pRenderBox, gfx::sprite::kAlphaBlend);
  m_pRenderBox->Draw(texture, nullptr, nullptr, nullptr, modulation);
}

TextBox::Finish TextBox::BeginBox(const gfx::Rect* textArea) {
  if (ImageDirty()) ReloadBoxImage();
  const std::uint8_t boxAlpha = Color::ArgbChannel(Alpha);
  m_frameAlpha = boxAlpha;
  const bool whole = m_pass == BoxPass::Whole;
  const bool background = BackgroundShows();
  if (!whole) {
    if (boxAlpha == 0 || (!background && textArea == nullptr)) return Finish::Nothing;  // nothing would show
    if (textArea == nullptr && BackgroundOpaque()) {
      // The band's colour goes into its texture now: that is a target switch.
      m_frameColor = BoxColor().ToArgb();
      if (!m_pImageTexture) FillDummy(m_frameColor);
      return Finish::Direct;
    }
  }
  const std::int32_t bw = static_cast<std::int32_t>(m_pBoxTexture->Width());
  const std::int32_t bh = static_cast<std::int32_t>(m_pBoxTexture->Height());
  m_wholeArea = whole;
  if (!whole) {
    gfx::Rect drawn{bw, bh, 0, 0};
    if (textArea) drawn = Grow(*textArea, kTextSlack, bw, bh);
    if (background) drawn = Union(drawn, m_pImageTexture ? gfx::Rect{0, 0, bw, bh} : BandRect());
    // The composite's filtering spreads each edge by a pixel: draw a little
    // beyond what holds something, and clear a little beyond that.
    m_area = Grow(drawn, kFilterSlack, bw, bh);
    if (m_area.right <= m_area.left || m_area.bottom <= m_area.top) return Finish::Nothing;  // all off the box
    m_wholeArea = m_area == gfx::Rect{0, 0, bw, bh};
  }
  // The other box texture than last frame's: the rasteriser may still be
  // drawing last frame's composite from that one, and drawing into a
  // texture it still reads would wait for the whole of that frame.
  std::swap(m_pBoxTexture, m_pOtherBoxTexture);
  std::swap(m_pBoxSurface, m_pOtherBoxSurface);
  m_kept = std::make_unique<gfx::RenderTargetGuard>(*m_device);
  if (gfx::Failed(m_kept->Result())) {
    m_kept.reset();
    throw PluginError("g_pDevice->GetRenderTarget failed");
  }
  try {
    if (gfx::Failed(m_device->SetRenderTarget(0, m_pBoxSurface.get())))
      throw PluginError("g_pDevice->SetRenderTarget failed");
    if (m_wholeArea)
      m_device->Clear(gfx::clear::kTarget, 0x00000000, 1.0f, 0);
    else
      m_device->ClearRect(Grow(m_area, kFilterSlack, bw, bh), gfx::clear::kTarget, 0x00000000, 1.0f, 0);
    if (whole || background) DrawBoxBackground();
  } catch (...) {
    m_kept.reset();
    throw;
  }
  return Finish::Composite;
}

void TextBox::FinishBox() {
  const Finish finish = m_finish;
  m_finish = Finish::Nothing;
  if (finish == Finish::Direct) DrawBackgroundDirect();
  if (finish == Finish::Composite) CompositeBox(m_wholeArea ? nullptr : &m_area);
}

void TextBox::CompositeBox(const gfx::Rect* area) {
  const float bw = static_cast<float>(m_pBoxTexture->Width()), bh = static_cast<float>(m_pBoxTexture->Height());
  const float tw = static_cast<float>(m_targetDesc.width), th = static_cast<float>(m_targetDesc.height);
  m_boxMatrix = MatrixOn(tw, th, bw, bh);
  m_pRenderBox->SetTransform(m_boxMatrix);
  gfx::SpriteScope batch(*m_pRenderBox, gfx::sprite::kAlphaBlend);
  const std::uint32_t color = (std::uint32_t{m_frameAlpha} << 24) | 0xFFFFFFu;
  if (area == nullptr) {
    m_pRenderBox->Draw(m_pBoxTexture.get(), nullptr, nullptr, nullptr, color);
  } else {
    const gfx::Vector3 at{static_cast<float>(area->left), static_cast<float>(area->top), 0.0f};
    m_pRenderBox->Draw(m_pBoxTexture.get(), area, nullptr, &at, color);
  }
}

}  // namespace belumira
