#pragma once
// The rectangle on the output in which the ticker's messages move. Drawn in
// two stages each frame: a background (picture, or a band of the box colour)
// into a box texture of the full output size, over which the ticker draws its
// messages; then the box texture scaled, placed and blended onto the output.
// The Ticker is a TextBox, so the box settings are the ticker's own fields.
//
// Threads: the settings thread (the pages, a template load) writes the
// settings below and calls SetBoxColor and SetBoxImage; the drawing thread
// reads them every frame and alone touches the device objects. The plain
// settings are atomics; the colour and the path change under a lock, so no
// frame sees half of one.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "graphics/color.h"
#include "graphics/graphics_device.h"

namespace belumira {

class TextBox {
 public:
  static constexpr int kMaxPath = 259;

  TextBox();
  TextBox(const TextBox&) = delete;
  TextBox& operator=(const TextBox&) = delete;
  virtual ~TextBox();

  // Packed 0xAABBGGRR: each byte / 255.
  void SetBoxColor(std::uint32_t packed);
  // A path (at most 259 code units kept) to show, or empty to drop the
  // picture; loaded on the drawing thread at the next frame.
  // A path longer than kMaxPath is refused (false), never cut.
  bool SetBoxImage(const char16_t* path);
  std::u16string GetImagePath() const;

  // The box texture size follows render target 0 of the moment.
  void CreateBoxObjects(gfx::GraphicsDevice& device);
  void ReleaseBoxObjects();

  // Background into the box texture (the current render target).
  void DrawBoxBackground();
  // The box texture onto the host's render target.
  void CompositeBox();

  std::uint32_t TargetWidth() const { return m_targetDesc.width; }
  std::uint32_t TargetHeight() const { return m_targetDesc.height; }
  Color BoxColor() const;
  const gfx::Matrix4& BoxMatrix() const { return m_boxMatrix; }
  bool ImageDirty() const { return m_imageDirty.load() != 0; }
  bool HasBoxObjects() const { return m_pBoxSurface != nullptr; }

  // Settings: stored by the pages and template loads on the settings
  // thread, read by the drawing thread once per frame.
  std::atomic<std::int32_t> Aspect{0};
  std::atomic<std::int32_t> ImageEnabled{0};
  std::atomic<float> Padding{1.0f};
  std::atomic<float> Width{1.0f}, Height{1.0f}, HPos{0.0f}, VPos{0.0f};
  std::atomic<float> Alpha{1.0f};

 protected:
  void ReloadBoxImage();

  gfx::GraphicsDevice* m_device = nullptr;
  std::atomic<std::uint8_t> m_imageDirty{0};
  mutable std::mutex m_colorLock;  // a leaf lock
  Color m_boxColor;                // under m_colorLock
  gfx::Matrix4 m_boxMatrix = gfx::Matrix4::Identity();
  gfx::SurfaceDesc m_targetDesc;
  std::unique_ptr<gfx::Sprite> m_pRenderBox, m_pBackground;
  std::unique_ptr<gfx::Texture> m_pBoxTexture, m_pImageTexture, m_pDummyTexture;
  std::unique_ptr<gfx::Surface> m_pBoxSurface;

 private:
  // Guards ImagePath and m_imageShown against the settings window's thread.
  // A leaf lock: nothing else is taken while it is held.
  mutable std::mutex m_pathLock;
  char16_t ImagePath[kMaxPath + 1] = {};
  bool m_imageShown = false;  // m_pImageTexture exists
};

}  // namespace belumira
