#pragma once
// The image layer: a picture file, a rotating folder or a picture from the
// pipe, by ImageMode. Which one is shown and what comes next is its
// PictureSource; the picture loader decodes files and pipe pictures off the
// drawing thread, the rotator keeps folder pictures ready, and the drawing
// thread makes their textures a band a frame (PictureUpload).
//
// Threads: Render, Reload, ShowPicture, ShowQueuedPicture and the device
// objects run on the drawing thread, which alone writes the textures, the
// upload and the source's state. The settings thread calls the setters and
// stores ImageMode and ImageEnabled; the frame loop stores both when a
// picture comes from the pipe. The path and the pipe records are guarded by
// m_lock; the picture loader and the rotator's loader run on threads of
// their own. Locks, in order: m_lock, then the rotator's lock or the
// loader's own locks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/limits.h"
#include "channel/message_queue.h"
#include "layers/frame.h"
#include "layers/image_rotator.h"
#include "layers/layer_platform.h"
#include "layers/owned_picture.h"
#include "layers/picture_loader.h"
#include "layers/picture_source.h"
#include "layers/picture_texture.h"

namespace belumira {

class ImageFrame : public Frame {
 public:
  explicit ImageFrame(LayerPlatform platform = {});
  ~ImageFrame() override;

  void Render(float seconds) override;
  bool Idle() override;
  // Also tells both loaders the device's largest texture.
  void CreateDeviceObjects(gfx::GraphicsDevice& device) override;
  void ReleaseDeviceObjects() override;
  // Serves a reload request by ImageMode.
  void Reload() override;
  // After everything of the frame is drawn: a picture texture whose last
  // band Render filled this frame is moved to the device now (PreLoad), so
  // under Wine its upload runs while the host finishes the frame rather
  // than inside the draw of the frame that swaps it in.
  void PreloadFilled() override;

  // Settings thread; requests a reload when the path changes.
  void SetPicturePath(const char16_t* path);
  std::u16string PicturePath();
  // Drawing thread: a picture from the pipe; the frame owns `record` from now
  // on and releases it to `memory`. Never waits for a load.
  void ShowPicture(PictureBlock* record, GlobalMemory& memory);
  // The frame loop's picture step: when no earlier queue delivered `record`,
  // hands the front picture of PictureQueue to ShowPicture and removes its
  // record. True when a picture was handed over.
  bool ShowQueuedPicture(MessageQueue& queues, QueuedMessage*& record);

  ImageRotator& Rotator() { return m_rotator; }
  PictureSource::State SourceState() const { return m_source.Current(); }

  std::atomic<std::int32_t> ImageMode{1};  // 0 folder, 1 file, 2 from the pipe
  std::atomic<std::int32_t> ImageEnabled{0};

 protected:
  void ColorKeyColorChanged() override TS_REQUIRES(m_lock);
  void ColorKeySwitched(std::int32_t enabled, bool mayWait) override;

 private:
  // Drawing thread: true when a folder picture was swapped in.
  bool ReloadSource();
  // Loader thread, taking m_lock: what the next load reads. For the pipe, the
  // pending record becomes current first (the replaced one is released); the
  // record stays valid, since only the loader replaces it.
  PictureLoader::Job TakeLoadJob(bool fromMemory) TS_EXCLUDES(m_lock);
  void TakeLoadedPicture();
  void CancelUpload();
  // The shown texture leaves; one the upload can fill again becomes the spare.
  void DropShown();

  ImageRotator m_rotator;
  // The picture from the pipe whose texture is shown, and the one waiting for
  // the loader. Only the loader replaces m_currentPicture.
  OwnedPicture m_currentPicture TS_GUARDED_BY(m_lock);
  OwnedPicture m_pendingPicture TS_GUARDED_BY(m_lock);
  char16_t ImagePath[kMaxPath + 1] TS_GUARDED_BY(m_lock) = {};
  std::atomic<bool> m_hasPath{false};  // ImagePath non-empty, for the drawing thread
  // m_pTextureFrame exists, as of the drawing thread's last frame: what the
  // settings thread may know of the texture.
  std::atomic<bool> m_textureShown{false};

  PictureSource m_source;
  PictureLoader m_loader;
  PictureUpload m_upload;                        // drawing thread
  std::unique_ptr<gfx::Texture> m_spareTexture;  // drawing thread: the last picture's, to fill again
  gfx::Texture* m_filled = nullptr;              // drawing thread: completed this frame, for PreloadFilled
};

}  // namespace belumira
