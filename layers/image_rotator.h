#pragma once
// A folder of pictures shown one after the other. A loader thread of its own
// lists the folder and keeps up to three pictures decoded ahead; the drawing
// thread turns them into textures (at most one per frame) and takes the next
// one when the frame's rotation period runs out or "Next" is pressed.
//
// Locks: the owning frame's lock is always taken before m_lock, never the
// other way round. m_wakeLock only guards the wake count and is innermost.
// m_lock is never held while a file is read or decoded, so the drawing
// thread's TakeNext never waits for a load.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/color.h"
#include "layers/layer_platform.h"

namespace belumira {

class ImageRotator {
 public:
  static constexpr std::size_t kMaxQueued = 3;
  static constexpr std::size_t kMaxPath = 259;

  explicit ImageRotator(LayerPlatform platform = {});
  ImageRotator(const ImageRotator&) = delete;
  ImageRotator& operator=(const ImageRotator&) = delete;
  ~ImageRotator();

  // Empties the queue, switches to `path` and rescans. A path longer than
  // 259 characters is refused (logged) and the previous folder kept.
  void SetFolder(const char16_t* path);
  // Stores the flag; with pictures queued, rewinds to reload them (and the
  // one on screen) with the new key. With `wait`, returns once a picture is
  // queued again or the loader has shown that none can be loaded.
  void SetColorKeyEnabled(std::int32_t enabled, std::int32_t wait);
  void SetColorKeyColor(float r, float g, float b, float a);
  // Drawing thread: the front picture as a texture (the caller owns it), or
  // null when the queue is empty.
  std::unique_ptr<gfx::Texture> TakeNext(gfx::GraphicsDevice* device);
  void ClearQueue();

  // Drawing thread, once per frame: makes the texture of at most one queued
  // picture, so a picture change only swaps a texture.
  void PrepareTexture(gfx::GraphicsDevice& device);
  // Device released: drops the queued textures (default pool) and rewinds so
  // the loader decodes the same pictures again for the next device.
  void ReleaseDeviceObjects();

  // The loader's listing filter: archive bit, more than 4 characters, one of
  // the nine extensions (first character exact, the other three folded).
  static bool IsListed(const FolderEntry& entry);
  // The Direct3D colour of the key: 0 when keying is off.
  static std::uint32_t KeyColor(std::int32_t enabled, const Color& key);

  // For the pages, templates and tests.
  std::u16string Folder();
  std::uint32_t NextIndex();
  void SetNextIndex(std::uint32_t index);
  std::size_t QueueLength();
  // Number of finished scan-and-fill passes of the loader.
  std::uint64_t Passes();
  // Blocks until the loader has finished a pass that started after this call
  // (tests and the rewind's wait); false if the rotator is shutting down.
  bool WaitForPass();

  // Rotation period in seconds (settings thread); 0 or less: no automatic
  // rotation. Elapsed time since the last change (drawing thread only).
  std::atomic<float> period{5.0f};
  float elapsed = 300.0f;

 private:
  struct Queued {
    std::uint64_t id = 0;
    DecodedPicture picture;             // until the texture is made
    std::unique_ptr<gfx::Texture> texture;  // then this
  };

  void Wake();
  bool WaitWake();
  void LoaderMain();
  void ScanFolder(std::vector<std::u16string>& files);
  void FillQueue(const std::vector<std::u16string>& files);

  LayerPlatform m_platform;
  char16_t m_folder[kMaxPath + 1] = {};
  std::uint32_t m_nextIndex = 0;
  // Wake semaphore: count 0..2.
  std::mutex m_wakeLock;
  std::condition_variable m_wakeSignal;
  int m_wakeCount = 0;
  std::thread m_loaderThread;
  std::mutex m_lock;
  std::condition_variable m_passDone;  // on m_lock
  std::atomic<bool> m_running{true};
  std::int32_t m_colorKeyEnabled = 0;
  std::deque<Queued> m_queue;
  Color m_colorKey{0.0f, 0.0f, 0.0f, 0.0f};
  // Folder changes, so a pass in progress notices one at its next file.
  std::uint64_t m_folderGeneration = 0;
  std::uint64_t m_passes = 0;
  std::uint64_t m_passesStarted = 0;
  std::uint64_t m_lastId = 0;
};

}  // namespace belumira
