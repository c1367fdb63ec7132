#pragma once
// The rectangle on the output in which the ticker's messages move. The look
// is that of two stages: a background (picture, or a band of the box colour)
// into a box texture of the full output size, over which the ticker draws its
// messages; then the box texture scaled, placed and blended onto the output.
// Drawn in as few passes as that look allows: nothing at all when nothing
// would show; a background alone straight onto the output with the stages'
// blending folded into its colour (when it is opaque where it is drawn);
// with text, the two stages over the rectangle that holds something only.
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
#include <utility>

#include "base/limits.h"
#include "base/thread_annotations.h"
#include "graphics/color.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_guards.h"
#include "graphics/placement.h"

namespace belumira {

class TextBox : public Placement {
 public:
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

  // How many passes: Bounded (the fewest the look allows) or Whole, the two
  // full-output stages every frame; Whole is the reference the bounded
  // drawing is checked against, pixel for pixel.
  enum class BoxPass { Bounded, Whole };
  void SetBoxPass(BoxPass pass) { m_pass = pass; }

  // One frame of the box onto render target 0 (the host's), in two halves
  // so that the render-target pass comes before the layers are drawn and
  // the box goes on top of them without another target switch: PrepareBox
  // draws the background and the messages into the box texture (textArea
  // is where the messages lie in box-texture pixels, null when none is
  // drawn; drawText draws them into the current target), FinishBox puts
  // the result onto the output. Both restore render target 0 and the
  // viewport also when they throw; a PrepareBox that threw leaves nothing
  // for FinishBox to draw.
  template <typename DrawText>
  void PrepareBox(const gfx::Rect* textArea, DrawText&& drawText) {
    m_finish = Finish::Nothing;
    const Finish finish = BeginBox(textArea);
    if (finish != Finish::Composite) {
      m_finish = finish;
      return;
    }
    try {
      drawText();
    } catch (...) {
      m_kept.reset();  // puts the host's target back
      throw;
    }
    m_kept.reset();  // the host's target and viewport again
    m_finish = Finish::Composite;
  }
  void FinishBox();
  // Both halves at once (tests, and a caller with nothing to draw between).
  template <typename DrawText>
  void DrawBox(const gfx::Rect* textArea, DrawText&& drawText) {
    PrepareBox(textArea, std::forward<DrawText>(drawText));
    FinishBox();
  }

  // Drawing thread: PrepareBox with no text would neither draw nor load
  // anything (no box picture asked for, no background that shows): BeginBox's
  // own tests, in its order. Inline, on fields read without a lock: the
  // frame loop asks every frame.
  bool BoxIdle() const {
    if (ImageDirty() || m_pass == BoxPass::Whole) return false;
    return Color::ArgbChannel(Alpha) == 0 || !BackgroundShows();
  }

  // The band's rectangle in box-texture pixels (without a picture).
  gfx::Rect BandRect();

  std::uint32_t TargetWidth() const { return m_targetDesc.width; }
  std::uint32_t TargetHeight() const { return m_targetDesc.height; }
  Color BoxColor() const;
  const gfx::Matrix4& BoxMatrix() const { return m_boxMatrix; }
  // A box picture asked for that the drawing thread has not loaded yet.
  bool ImageDirty() const { return m_imageRequested.load() != m_imageLoaded.load(); }
  bool HasBoxObjects() const { return m_pBoxSurface != nullptr && m_pOtherBoxSurface != nullptr; }

  // Settings: stored by the pages and template loads on the settings
  // thread, read by the drawing thread once per frame (the box's place and
  // opacity are the Placement's).
  std::atomic<std::int32_t> ImageEnabled{0};
  std::atomic<float> Padding{1.0f};

 protected:
  void ReloadBoxImage();
  // Background into the box texture (the current render target).
  void DrawBoxBackground();
  // The box texture, or its `area`, onto the host's render target.
  void CompositeBox(const gfx::Rect* area);

  // What FinishBox puts onto the output: nothing, the background straight
  // (no box texture), or the box texture's drawn area.
  enum class Finish { Nothing, Direct, Composite };
  // PrepareBox's first part: Composite when the box texture is the target
  // now (m_kept holds the host's), with the background drawn into it.
  Finish BeginBox(const gfx::Rect* textArea);
  bool BackgroundShows() const {
    if ((m_boxArgb.load(std::memory_order_relaxed) >> 24) == 0) return false;  // modulated to nothing
    return m_pImageTexture != nullptr || Padding > 0.0f;
  }
  bool BackgroundOpaque() const;
  void DrawBackgroundDirect();
  void FillDummy(std::uint32_t argb);

  gfx::GraphicsDevice* m_device = nullptr;
  mutable Mutex m_colorLock;  // a leaf lock
  Color m_boxColor TS_GUARDED_BY(m_colorLock);
  // m_boxColor.ToArgb(), stored with it, for the drawing thread's tests.
  std::atomic<std::uint32_t> m_boxArgb{0};
  gfx::Matrix4 m_boxMatrix = gfx::Matrix4::Identity();
  gfx::SurfaceDesc m_targetDesc;
  std::unique_ptr<gfx::Sprite> m_pRenderBox, m_pBackground;
  std::unique_ptr<gfx::Texture> m_pBoxTexture, m_pImageTexture, m_pDummyTexture;
  std::unique_ptr<gfx::Surface> m_pBoxSurface;
  // The box texture of the frame before, taking turns with m_pBoxTexture.
  std::unique_ptr<gfx::Texture> m_pOtherBoxTexture;
  std::unique_ptr<gfx::Surface> m_pOtherBoxSurface;
  BoxPass m_pass = BoxPass::Bounded;
  // The colour m_pDummyTexture holds (it keeps it until the device goes).
  std::uint32_t m_dummyColor = 0;
  bool m_dummyFilled = false;
  bool m_imageOpaque = false;  // m_pImageTexture's format has no alpha
  // Between BeginBox and the end of PrepareBox: the host's target. From
  // PrepareBox to FinishBox: what to draw, the area drawn, and the
  // settings read once for the frame.
  std::unique_ptr<gfx::RenderTargetGuard> m_kept;
  Finish m_finish = Finish::Nothing;
  gfx::Rect m_area;
  bool m_wholeArea = true;
  std::uint8_t m_frameAlpha = 0;
  std::uint32_t m_frameColor = 0;

 private:
  // Guards ImagePath and m_imageShown against the settings window's thread.
  // A leaf lock: nothing else is taken while it is held.
  mutable Mutex m_pathLock;
  // Every SetBoxImage counts a request (the settings thread, under
  // m_pathLock); the drawing thread stores the one it has loaded. A request
  // made during a load is a newer number, so it is never lost.
  std::atomic<std::uint32_t> m_imageRequested{0};
  std::atomic<std::uint32_t> m_imageLoaded{0};
  bool m_imageShown TS_GUARDED_BY(m_pathLock) = false;  // m_pImageTexture exists
  char16_t ImagePath[kMaxPath + 1] TS_GUARDED_BY(m_pathLock) = {};
};

}  // namespace belumira
