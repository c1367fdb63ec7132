#pragma once
// A picture layer drawn over the host's video: a texture placed on the output
// by its own size, position and opacity, drawn with a sprite every frame.
// Frame draws; where the texture comes from is its subclasses': the image
// layer (ImageFrame), the camera (CaptureFrame) and the movie (DCFrame).
//
// Threads: Render, Reload and the device objects run on the host's drawing
// thread, which alone touches the device, m_pTextureFrame and the sprite.
// The device is the one handed to CreateDeviceObjects, kept until
// ReleaseDeviceObjects; without one no texture is made. The settings thread
// (the pages, a template load) calls the setters and stores the atomic
// settings. The tint is guarded by m_tintLock, the colour key by m_lock,
// which subclasses take for their own settings too. m_lock is only ever
// held for short copies, never across a load, a wait or a message box, so
// the drawing thread may take it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/thread_annotations.h"
#include "graphics/color.h"
#include "graphics/graphics_device.h"
#include "graphics/placement.h"

namespace belumira {

class Frame : public Placement {
 public:
  static constexpr std::uint32_t kSpriteAlphaBlend = gfx::sprite::kAlphaBlend;

  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  virtual ~Frame() = default;
  // Per-frame update and draw, given the elapsed seconds: serves a reload
  // request, then draws.
  virtual void Render(float seconds);
  // From OnDXInit: keeps `device` until ReleaseDeviceObjects; target
  // description, sprite, matrix. Throws PluginError.
  virtual void CreateDeviceObjects(gfx::GraphicsDevice& device);
  // From OnDXClose: drops the sprite, the texture and the device.
  virtual void ReleaseDeviceObjects();
  // Serves a reload request: each layer makes its texture its own way.
  virtual void Reload() {}
  // After everything of the frame is drawn: a layer whose texture is being
  // filled moves it to the device now (the image layer's pictures).
  virtual void PreloadFilled() {}
  // Drawing thread: this frame's Render and PreloadFilled would neither draw
  // nor change anything, so the frame loop may skip them (and the elapsed
  // time with them). A layer that does not say is never skipped.
  virtual bool Idle() { return false; }

  // Settings thread. Each may request a reload.
  void SetTint(std::uint32_t packed);      // 0xAABBGGRR
  void SetColorKey(std::uint32_t packed);  // 0xAABBGGRR
  // mayWait: the image layer's folder may wait for its pictures keyed anew;
  // the drawing thread passes false, it must never wait.
  void SetColorKeyEnabled(std::int32_t enabled, bool mayWait = true);
  void RequestReload() { m_reload = 1; }

  const gfx::Matrix4& FrameMatrix() const { return m_frameMatrix; }
  const gfx::SurfaceDesc& TargetDesc() const { return m_targetDesc; }
  gfx::Texture* CurrentTexture() const { return m_pTextureFrame.get(); }
  Color Tint() const;
  Color ColorKey();
  bool ReloadPending() const { return m_reload != 0; }

  // Settings, written by the pages and template loading on their thread and
  // read here every frame: atomic so neither side sees a torn value. Width,
  // Height, HPos, VPos, Alpha and Aspect are the Placement's.
  std::atomic<std::int32_t> ColorKeyEnabled{0};

 protected:
  // Drawing thread: the reload request, taken once.
  bool TakeReloadRequest() { return m_reload.exchange(0) != 0; }
  // Drawing thread: m_pTextureFrame at its placement, if there is one.
  void Draw();
  // Draw has nothing to change in the tint: its alpha is Alpha already.
  bool TintAlphaCurrent() const { return m_tintAlpha.load(std::memory_order_relaxed) == Alpha; }
  // Hooks of the colour-key setters, for a layer that keys more than its
  // copies (the image layer's folder).
  virtual void ColorKeyColorChanged() TS_REQUIRES(m_lock) {}
  virtual void ColorKeySwitched(std::int32_t /*enabled*/, bool /*mayWait*/) {}

  Mutex m_lock;
  gfx::GraphicsDevice* m_device = nullptr;  // drawing thread; from CreateDeviceObjects
  gfx::SurfaceDesc m_targetDesc{};
  Color m_colorKey TS_GUARDED_BY(m_lock){0.0f, 0.0f, 0.0f, 1.0f};
  std::unique_ptr<gfx::Texture> m_pTextureFrame;  // drawing thread

 private:
  mutable Mutex m_tintLock;  // SetTint against Draw's read
  Color m_tint TS_GUARDED_BY(m_tintLock){1.0f, 1.0f, 1.0f, 1.0f};
  std::atomic<float> m_tintAlpha{1.0f};                   // m_tint.a, stored with it
  gfx::Matrix4 m_frameMatrix = gfx::Matrix4::Identity();  // drawing thread
  std::unique_ptr<gfx::Sprite> m_pSpriteFramee;           // drawing thread
  std::atomic<std::uint8_t> m_reload{0};
};

}  // namespace belumira
