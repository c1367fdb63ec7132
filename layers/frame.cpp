/*
 * Draws a layer's texture onto the render target through a sprite and keeps the tint and colour
 * key that go with it. CreateDeviceObjects has to come first, as it supplies the target size for
 * the placement matrix and the sprite. Without a sprite or texture, Draw stops once the tint is
 * updated.
 */
#include "layers/frame.h"

#include "base/plugin_error.h"
#include "graphics/placement.h"

namespace belumira {

void Frame::Render(float) {
  if (TakeReloadRequest()) Reload();
  Draw();
}

void Frame::Draw() {
  Color tint;
  {
    MutexLock guard(m_tintLock);
    // Alpha overrides the tint's own alpha at every draw, so a tint set with alpha byte 0x80 keeps
    // it only until the next one. This comes before the texture check, so the stored tint follows
    // Alpha even with nothing to show.
    m_tint.a = Alpha;
    m_tintAlpha.store(m_tint.a, std::memory_order_relaxed);
    tint = m_tint;
  }
  if (!m_pTextureFrame || !m_pSpriteFramee) return;

  const float pw = static_cast<float>(m_pTextureFrame->Width());
  const float ph = static_cast<float>(m_pTextureFrame->Height());
  if (pw <= 0.0f || ph <= 0.0f) return;
  m_frameMatrix = MatrixOn(static_cast<float>(m_targetDesc.width), static_cast<float>(m_targetDesc.height), pw, ph);
  m_pSpriteFramee->SetTransform(m_frameMatrix);
  if (gfx::Failed(m_pSpriteFramee->Begin(kSpriteAlphaBlend))) return;
  const gfx::Vector3 origin;
  m_pSpriteFramee->Draw(m_pTextureFrame.get(), nullptr, nullptr, &origin, tint.ToArgb());
  m_pSpriteFramee->End();
}

void Frame::CreateDeviceObjects(gfx::GraphicsDevice& device) {
  m_device = &device;
  {
    std::unique_ptr<gfx::Surface> pDeviceRenderTarget;
    if (gfx::Failed(device.GetRenderTarget(0, pDeviceRenderTarget)) || !pDeviceRenderTarget)
      throw PluginError("g_pDevice->GetRenderTarget failed");
    if (gfx::Failed(pDeviceRenderTarget->GetDesc(m_targetDesc)))
      throw PluginError("pDeviceRenderTarget->GetDesc failed");
  }
  m_pSpriteFramee = device.CreateSprite();
  if (!m_pSpriteFramee) throw PluginError("D3DXCreateSprite(m_pSpriteFramee) failed");
  m_frameMatrix = gfx::Matrix4::Identity();
}

void Frame::ReleaseDeviceObjects() {
  m_pSpriteFramee.reset();
  m_pTextureFrame.reset();
  m_device = nullptr;
}

void Frame::SetTint(std::uint32_t packed) {
  MutexLock guard(m_tintLock);
  m_tint = Color::FromPacked(packed);
  m_tintAlpha.store(m_tint.a, std::memory_order_relaxed);
}

Color Frame::Tint() const {
  MutexLock guard(m_tintLock);
  return m_tint;
}

void Frame::SetColorKey(std::uint32_t packed) {
  MutexLock guard(m_lock);
  m_colorKey = Color::FromPacked(packed);
  // Called with m_lock still held, so an override can read m_colorKey directly.
  ColorKeyColorChanged();
}

Color Frame::ColorKey() {
  MutexLock guard(m_lock);
  return m_colorKey;
}

void Frame::SetColorKeyEnabled(std::int32_t enabled, bool mayWait) {
  {
    MutexLock guard(m_lock);
    ColorKeyEnabled = enabled;
  }
  // Not under m_lock: the image layer's folder may wait for its loader,
  // which the drawing thread and the picture loader must not.
  ColorKeySwitched(enabled, mayWait);
  // Raised last: a reload served earlier could run before the subclass's hook had taken in the
  // switch.
  m_reload = 1;
}

}  // namespace belumira
