#pragma once
// A picture layer drawn over the host's video: a texture placed on the output
// by its own size, position and opacity, drawn with a sprite every frame. The
// base class is the image layer (a picture file, a rotating folder or a
// picture from the pipe); the camera and movie layers derive from it.
//
// Threads: Render, Reload and the device objects run on the host's drawing
// thread, which alone touches the device, m_pTextureFrame and the sprite.
// The device is the one handed to CreateDeviceObjects, kept until
// ReleaseDeviceObjects; without one no texture is made. The settings thread
// (the pages, a template load) calls the setters and stores the atomic
// settings; the frame loop on the drawing thread stores ImageMode and
// ImageEnabled when a picture comes from the pipe. The tint is guarded by
// m_tintLock, the path and the colour key by m_lock. The picture loader and
// the rotator's loader run on threads of their own.
// Locks, in order: m_lock, then the rotator's lock or the loader's own
// locks. m_lock is only ever held for short copies, never across a load, a
// wait or a message box, so the drawing thread may take it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "channel/global_memory.h"
#include "channel/message_queue.h"
#include "base/thread_annotations.h"
#include "channel/picture_block.h"
#include "graphics/color.h"
#include "graphics/graphics_device.h"
#include "graphics/placement.h"
#include "layers/image_rotator.h"
#include "layers/layer_platform.h"
#include "layers/picture_loader.h"
#include "layers/picture_texture.h"

namespace belumira {

// A picture block owned by the frame, released to the allocator that made it.
class OwnedPicture {
 public:
  OwnedPicture() = default;
  OwnedPicture(PictureBlock* block, GlobalMemory* memory) : m_block(block), m_memory(memory) {}
  OwnedPicture(OwnedPicture&& other) noexcept;
  OwnedPicture& operator=(OwnedPicture&& other) noexcept;
  OwnedPicture(const OwnedPicture&) = delete;
  OwnedPicture& operator=(const OwnedPicture&) = delete;
  ~OwnedPicture() { Reset(); }

  void Reset();
  PictureBlock* Get() const { return m_block; }
  explicit operator bool() const { return m_block != nullptr; }

 private:
  PictureBlock* m_block = nullptr;
  GlobalMemory* m_memory = nullptr;
};

class Frame : public Placement {
 public:
  static constexpr std::size_t kMaxPath = 259;
  static constexpr std::uint32_t kSpriteAlphaBlend = gfx::sprite::kAlphaBlend;

  explicit Frame(LayerPlatform platform = {});
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  virtual ~Frame();
  // Per-frame update and draw, given the elapsed seconds.
  virtual void Render(float seconds);
  // From OnDXInit: keeps `device` until ReleaseDeviceObjects; target
  // description, sprite, matrix. Throws PluginError.
  virtual void CreateDeviceObjects(gfx::GraphicsDevice& device);
  // From OnDXClose: drops the sprite, the texture and the device.
  virtual void ReleaseDeviceObjects();
  // Serves a reload request by ImageMode (drawing thread).
  virtual void Reload();
  // After everything of the frame is drawn: a picture texture whose last
  // band Render filled this frame is moved to the device now (PreLoad), so
  // under Wine its upload runs while the host finishes the frame rather
  // than inside the draw of the frame that swaps it in.
  void PreloadFilled();

  // Settings thread. Each may request a reload.
  void SetPicturePath(const char16_t* path);
  void SetTint(std::uint32_t packed);      // 0xAABBGGRR
  void SetColorKey(std::uint32_t packed);  // 0xAABBGGRR
  // In folder mode the rotator reloads its pictures with the new key and,
  // when mayWait, this waits until one is back; the drawing thread passes
  // false, it must never wait.
  void SetColorKeyEnabled(std::int32_t enabled, bool mayWait = true);
  // Drawing thread: a picture from the pipe; the frame owns `record` from now
  // on and releases it to `memory`. Never waits for a load.
  void ShowPicture(PictureBlock* record, GlobalMemory& memory);
  void RequestReload() { m_reload = 1; }
  // The frame loop's picture step: when no earlier queue delivered `record`,
  // hands the front picture of PictureQueue to ShowPicture and removes its
  // record. True when a picture was handed over.
  bool ShowQueuedPicture(MessageQueue& queues, QueuedMessage*& record);

  ImageRotator& Rotator() { return m_rotator; }
  const gfx::Matrix4& FrameMatrix() const { return m_frameMatrix; }
  const gfx::SurfaceDesc& TargetDesc() const { return m_targetDesc; }
  gfx::Texture* CurrentTexture() const { return m_pTextureFrame.get(); }
  Color Tint() const;
  Color ColorKey();
  std::u16string PicturePath();
  bool ReloadPending() const { return m_reload != 0; }

 protected:
  ImageRotator m_rotator;
  // The picture from the pipe whose texture is shown, and the one waiting for
  // the loader. Both under m_lock; only the loader replaces m_currentPicture.
  OwnedPicture m_currentPicture TS_GUARDED_BY(m_lock);
  OwnedPicture m_pendingPicture TS_GUARDED_BY(m_lock);

 public:
  // Settings, written by the pages and template loading on their thread and
  // read here every frame: atomic so neither side sees a torn value. Width,
  // Height, HPos, VPos, Alpha and Aspect are the Placement's.
  std::atomic<std::int32_t> ImageMode{1};  // 0 folder, 1 file, 2 from the pipe
  std::atomic<std::int32_t> ImageEnabled{0};
  std::atomic<std::int32_t> ColorKeyEnabled{0};

 protected:
  gfx::GraphicsDevice* m_device = nullptr;  // drawing thread; from CreateDeviceObjects
  gfx::SurfaceDesc m_targetDesc{};
  Color m_tint{1.0f, 1.0f, 1.0f, 1.0f};      // drawing thread (SetTint: settings)
  Color m_colorKey TS_GUARDED_BY(m_lock){0.0f, 0.0f, 0.0f, 1.0f};
  gfx::Matrix4 m_frameMatrix = gfx::Matrix4::Identity();
  std::unique_ptr<gfx::Sprite> m_pSpriteFramee;
  std::unique_ptr<gfx::Texture> m_pTextureFrame;
  char16_t ImagePath[kMaxPath + 1] TS_GUARDED_BY(m_lock) = {};
  std::atomic<std::uint8_t> m_reload{0};
  float m_refreshElapsed = 0.0f;
  float m_refreshInterval = 0.0f;  // 0 = no throttle (the movie layer sets one)
  std::uint8_t m_loadFromMemory = 0;
  Mutex m_lock;

 private:
  // Loader thread, taking m_lock: what the next load reads. For the pipe, the
  // pending record becomes current first (the replaced one is released); the
  // record stays valid, since only the loader replaces it.
  PictureLoader::Job TakeLoadJob(bool fromMemory) TS_EXCLUDES(m_lock);
  void TakeLoadedPicture();
  void CancelUpload();

  // Drawing thread: a folder picture is due and not shown yet; one was
  // swapped in during this frame.
  bool m_folderPictureDue = false;
  bool m_folderPictureSwapped = false;
  std::atomic<bool> m_hasPath{false};  // ImagePath non-empty, for the drawing thread
  // Set by a colour-key switch (settings thread), taken by the next reload:
  // the same file again, so the picture shown stays until the keyed one is.
  std::atomic<bool> m_keepShownAtReload{false};
  // m_pTextureFrame exists, as of the drawing thread's last frame: what the
  // settings thread may know of the texture.
  std::atomic<bool> m_textureShown{false};
  mutable Mutex m_tintLock;  // SetTint against Render's read
  PictureLoader m_loader;
  PictureUpload m_upload;                       // drawing thread
  std::unique_ptr<gfx::Texture> m_spareTexture;  // drawing thread: the last picture's, to fill again
  gfx::Texture* m_filled = nullptr;             // drawing thread: completed this frame, for PreloadFilled
};

}  // namespace belumira
