#pragma once
// Scoped holders of host device state a renderer changes: each puts back on
// every exit path what it found, so an error while drawing never leaves our
// state on the host's device. Drawing thread only.
#include <cstdint>
#include <memory>

#include "graphics/graphics_device.h"

namespace belumira::gfx {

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
    // Target first: setting one resets the viewport to its size, so the kept
    // viewport has to follow it.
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

}  // namespace belumira::gfx
