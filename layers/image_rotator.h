#pragma once
// A folder of pictures shown one after the other. A loader of its own (a
// LatestJobWorker: wakes while a pass runs merge into one more pass) lists
// the folder and keeps up to three pictures decoded ahead; the drawing
// thread turns them into textures ahead of time, a band of rows a frame (see
// PictureUpload), and takes the next one when the frame's rotation period
// runs out or "Next" is pressed.
//
// Threads: the loader thread writes the queue's pictures, the index and the
// pass counts; the settings thread writes the folder, the key and may empty
// the queue; the drawing thread writes the queue's textures and alone owns
// the upload in progress and the spare texture. Everything the loader
// touches lives in a shared State, so that a release can leave a decode that
// runs past its wait to finish on its own.
//
// Locks: the owning frame's lock is always taken before the state's lock,
// never the other way round; the worker's own lock is innermost. The state's
// lock is never held while a file is read or decoded, so the drawing
// thread's TakeNext never waits for a load.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/latest_job_worker.h"
#include "base/limits.h"
#include "graphics/color.h"
#include "graphics/graphics_device.h"
#include "layers/layer_platform.h"
#include "layers/picture_texture.h"

namespace belumira {

class ImageRotator {
 public:
  static constexpr std::size_t kMaxQueued = 3;
  // How long a release waits for the loader's pass before it leaves it to
  // finish alone: releasing the plug-in blocks the host's UI.
  static constexpr int kStopWaitMs = 1000;
  // The longest a colour-key switch waits for the loader's rewind.
  static constexpr int kRewindWaitMs = 5000;

  explicit ImageRotator(LayerPlatform platform = {});
  ImageRotator(const ImageRotator&) = delete;
  ImageRotator& operator=(const ImageRotator&) = delete;
  ~ImageRotator();

  // Empties the queue, switches to `path` and rescans. A path longer than
  // 259 characters is refused (logged) and the previous folder kept.
  void SetFolder(const char16_t* path);
  // Stores the flag; with pictures queued, rewinds to reload them (and the
  // one on screen) with the new key. With `wait`, returns once a picture is
  // queued again or the loader has shown that none can be loaded, at most
  // after kRewindWaitMs.
  void SetColorKeyEnabled(std::int32_t enabled, std::int32_t wait);
  void SetColorKeyColor(float r, float g, float b, float a);
  // The device's largest texture side (LargestPictureSide): larger pictures
  // are refused with the same log line as a file's, and skipped.
  void SetLargestPictureSide(std::uint32_t side);
  // Drawing thread: the front picture's texture (the caller owns it), or
  // null when there is none yet. A front picture whose texture is still
  // being filled stays at the front; one whose texture could not be made is
  // dropped.
  std::unique_ptr<gfx::Texture> TakeNext();
  void ClearQueue();

  // Drawing thread, once per frame: makes (or reuses) the texture of one
  // queued picture, or fills the next band of the one under way, so no
  // frame fills a whole texture.
  void PrepareTexture(gfx::GraphicsDevice& device);
  // Drawing thread: PrepareTexture has something to do (a texture to fill,
  // make or free).
  bool HasTextureWork() const { return m_uploadId != 0 || m_textureWork->load(std::memory_order_acquire); }
  // Drawing thread: a texture no longer shown, filled again by the next
  // picture of its size instead of a new one being made.
  void Recycle(std::unique_ptr<gfx::Texture> texture);
  // Device released (drawing thread): drops the textures (default pool) and
  // rewinds so the loader decodes the same pictures again for the next device.
  void ReleaseDeviceObjects();

  // Asks the loader to end without waiting for it; Stop then waits.
  void RequestStop();
  // Ends the loader: waits for it until `until`; a pass still reading or
  // decoding then is left to finish alone on the shared state (our code
  // pinned, its pictures dropped). Also run by the destructor.
  void Stop(std::chrono::steady_clock::time_point until);
  void Stop() { Stop(std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs)); }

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
  // The loader has looked at the current folder and found no picture in it
  // (missing, empty, or nothing but other files): a picture still on screen
  // comes from a folder no longer chosen.
  bool FolderHasNoPictures();

  // Rotation period in seconds (settings thread); 0 or less: no automatic
  // rotation. Elapsed time since the last change (drawing thread only).
  std::atomic<float> period{5.0f};
  float elapsed = 300.0f;

 private:
  struct State;
  // One scan-and-fill pass, on the worker.
  static void Pass(State& s);
  // Asks for a pass after the one running, if any.
  void Wake();
  // The folder's picture names (none when it is missing); the folder's
  // generation they belong to.
  static std::uint64_t ScanFolder(State& s, std::vector<std::u16string>& files);
  // Queues pictures of the listing made for `generation`; stops as soon as
  // the folder has changed since.
  static void FillQueue(State& s, const std::vector<std::u16string>& files, std::uint64_t generation);
  // The upload's entry got its texture (null: it could not be made).
  void FinishUpload(std::unique_ptr<gfx::Texture> texture);

  std::shared_ptr<State> m_state;
  // Inside m_state, which lives as long as we do.
  const std::atomic<bool>* m_textureWork = nullptr;
  LatestJobWorker m_worker;
  // Drawing thread: the queued picture whose texture is being filled (its
  // id; 0 for none), and a texture to fill again.
  PictureUpload m_upload;
  std::uint64_t m_uploadId = 0;
  std::unique_ptr<gfx::Texture> m_spare;
};

}  // namespace belumira
