#include "ticker/text_box.h"

#include <algorithm>

#include "base/log.h"
#include "base/plugin_error.h"
#include "graphics/graphics_guards.h"
#include "graphics/placement.h"

namespace belumira {

TextBox::TextBox() = default;
TextBox::~TextBox() { ReleaseBoxObjects(); }

void TextBox::SetBoxColor(std::uint32_t packed) {
  const Color color = Color::FromPacked(packed);
  std::lock_guard<std::mutex> guard(m_colorLock);
  m_boxColor = color;
}

Color TextBox::BoxColor() const {
  std::lock_guard<std::mutex> guard(m_colorLock);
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
  std::lock_guard<std::mutex> guard(m_pathLock);
  if (n > 0) {
    std::copy(path, path + n, ImagePath);
    ImagePath[n] = u'\0';
    m_imageDirty = 1;
  } else if (m_imageShown) {
    ImagePath[0] = u'\0';
    m_imageDirty = 1;
  }
  return true;
}

std::u16string TextBox::GetImagePath() const {
  std::lock_guard<std::mutex> guard(m_pathLock);
  return ImagePath;
}

void TextBox::CreateBoxObjects(gfx::GraphicsDevice& device) {
  m_device = &device;
  {
    std::unique_ptr<gfx::Surface> deviceRenderTarget;
    if (gfx::Failed(device.GetRenderTarget(0, deviceRenderTarget))) throw PluginError("g_pDevice->GetRenderTarget failed");
    if (gfx::Failed(deviceRenderTarget->GetDesc(m_targetDesc))) throw PluginError("pDeviceRenderTarget->GetDesc failed");
  }
  const std::uint32_t tw = m_targetDesc.width, th = m_targetDesc.height;
  if (gfx::Failed(device.D3DXCreateTexture(tw, th, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                           m_targetDesc.pool, m_pBoxTexture)))
    throw PluginError("D3DXCreateTexture failed");
  if (gfx::Failed(m_pBoxTexture->GetSurfaceLevel(0, m_pBoxSurface)))
    throw PluginError("m_pBoxTexture->GetSurfaceLevel failed");
  m_pBackground = device.CreateSprite();
  if (!m_pBackground) throw PluginError("D3DXCreateSprite(m_pBackground) failed");
  m_pRenderBox = device.CreateSprite();
  if (!m_pRenderBox) throw PluginError("D3DXCreateSprite(m_pRenderBox) failed");
  if (gfx::Failed(device.CreateTexture(tw, th, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                       m_targetDesc.pool, m_pDummyTexture)))
    throw PluginError("CreateTexture(m_pDummyTexture) failed");
  m_boxMatrix = gfx::Matrix4::Identity();
}

void TextBox::ReleaseBoxObjects() {
  m_pBoxTexture.reset();
  m_pBoxSurface.reset();
  m_pBackground.reset();
  m_pRenderBox.reset();
  {
    std::lock_guard<std::mutex> guard(m_pathLock);
    m_pImageTexture.reset();
    m_imageShown = false;
  }
  m_pDummyTexture.reset();
  m_device = nullptr;
}

void TextBox::ReloadBoxImage() {
  std::u16string path;
  {
    std::lock_guard<std::mutex> guard(m_pathLock);
    m_pImageTexture.reset();
    m_imageShown = false;
    path = ImagePath;
  }
  if (path.empty()) return;
  std::unique_ptr<gfx::Texture> texture;
  if (gfx::Failed(m_device->D3DXCreateTextureFromFileExW(path.c_str(), gfx::TextureLoadDesc{}, nullptr, texture)))
    throw PluginError("D3DXCreateTextureFromFile(D3DXCreateTextureFromFile) failed");
  std::lock_guard<std::mutex> guard(m_pathLock);
  m_pImageTexture = std::move(texture);
  m_imageShown = true;
}

void TextBox::DrawBoxBackground() {
  if (m_imageDirty) {
    ReloadBoxImage();
    m_imageDirty = 0;
  }
  m_device->Clear(gfx::clear::kTarget, 0x00000000, 1.0f, 0);
  const float tw = static_cast<float>(m_targetDesc.width), th = static_cast<float>(m_targetDesc.height);
  const std::uint32_t color = BoxColor().ToArgb();
  const float padding = Padding;
  gfx::SpriteScope batch(*m_pBackground, gfx::sprite::kAlphaBlend);
  if (m_pImageTexture) {
    const float pw = static_cast<float>(m_pImageTexture->Width()), ph = static_cast<float>(m_pImageTexture->Height());
    m_pBackground->SetTransform(ScaleTranslate(tw / pw, th / ph, 0.0f, 0.0f));
    m_pBackground->Draw(m_pImageTexture.get(), nullptr, nullptr, nullptr, color);
  } else {
    const float dw = static_cast<float>(m_pDummyTexture->Width()), dh = static_cast<float>(m_pDummyTexture->Height());
    m_pBackground->SetTransform(ScaleTranslate(tw / dw, th / dh * padding, 0.0f, (1.0f - padding) * dh * 0.5f));
    {
      gfx::RenderTargetGuard kept(*m_device);
      if (gfx::Failed(kept.Result())) throw PluginError("g_pDevice->GetRenderTarget failed");
      std::unique_ptr<gfx::Surface> dummySurface;
      if (gfx::Failed(m_pDummyTexture->GetSurfaceLevel(0, dummySurface)))
        throw PluginError("m_pDummyTexture->GetSurfaceLevel failed");
      m_device->SetRenderTarget(0, dummySurface.get());
      m_device->Clear(gfx::clear::kTarget, color, 1.0f, 0);
    }
    m_pBackground->Draw(m_pDummyTexture.get(), nullptr, nullptr, nullptr, color);
  }
}

void TextBox::CompositeBox() {
  const float bw = static_cast<float>(m_pBoxTexture->Width()), bh = static_cast<float>(m_pBoxTexture->Height());
  const float tw = static_cast<float>(m_targetDesc.width), th = static_cast<float>(m_targetDesc.height);
  // One read of each setting, so a change from the settings thread cannot
  // mix two placements in one frame. Any Aspect but 0 keeps the box's
  // proportions (the frames keep theirs at 1).
  m_boxMatrix = PlacementMatrix(tw, th, bw, bh, Aspect.load() == 0 ? AspectMode::Stretch : AspectMode::Keep,
                                Width.load(), Height.load(), HPos.load(), VPos.load());
  m_pRenderBox->SetTransform(m_boxMatrix);
  gfx::SpriteScope batch(*m_pRenderBox, gfx::sprite::kAlphaBlend);
  m_pRenderBox->Draw(m_pBoxTexture.get(), nullptr, nullptr, nullptr,
                     (std::uint32_t{Color::ArgbChannel(Alpha)} << 24) | 0xFFFFFFu);
}

}  // namespace belumira
