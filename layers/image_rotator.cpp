#include "layers/image_rotator.h"

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <deque>
#include <utility>

#include "base/log.h"
#include "base/plugin_error.h"
#include "base/thread_annotations.h"

namespace belumira {

namespace {
constexpr std::uint32_t kArchive = 0x20;  // FILE_ATTRIBUTE_ARCHIVE
const char16_t* const kExtensions[] = {u".bmp", u".dds", u".dib", u".hdr", u".jpg", u".pfm", u".png", u".ppm", u".tga"};

struct Queued {
  std::uint64_t id = 0;
  DecodedPicture picture;                 // until its upload starts
  std::unique_ptr<gfx::Texture> texture;  // once it is filled
};
}  // namespace

struct ImageRotator::State {
  explicit State(LayerPlatform p) : platform(std::move(p)) {}

  // Under lock: the queued textures leave the queue, and are freed by the
  // drawing thread (a texture is a device object).
  void DropQueue() TS_REQUIRES(lock) {
    for (Queued& q : queue)
      if (q.texture) dropped.push_back(std::move(q.texture));
    queue.clear();
    NoteTextureWork();
  }
  // After every change of the queue or the dropped textures.
  void NoteTextureWork() TS_REQUIRES(lock) {
    bool work = !dropped.empty();
    for (const Queued& q : queue) work = work || (!q.texture && !q.picture.Empty());
    textureWork.store(work, std::memory_order_release);
  }

  const LayerPlatform platform;
  // The device's largest texture, once a device has told (drawing thread).
  std::atomic<std::uint32_t> largestSide{kMaxPicturePixelsPerSide};

  // Taken after the frame's m_lock.
  Mutex lock;
  std::condition_variable passDone;  // on lock
  std::atomic<bool> running{true};   // cleared under lock: no picture is queued after
  char16_t folder[kMaxPath + 1] TS_GUARDED_BY(lock) = {};
  std::uint32_t nextIndex TS_GUARDED_BY(lock) = 0;
  std::int32_t colorKeyEnabled TS_GUARDED_BY(lock) = 0;
  Color colorKey TS_GUARDED_BY(lock){0.0f, 0.0f, 0.0f, 0.0f};
  std::deque<Queued> queue TS_GUARDED_BY(lock);
  std::vector<std::unique_ptr<gfx::Texture>> dropped TS_GUARDED_BY(lock);
  // A queued picture waits for its texture, or a dropped texture to be
  // freed: PrepareTexture has work. Read without the lock.
  std::atomic<bool> textureWork{false};
  // Folder changes, so a pass in progress notices one at its next file.
  std::uint64_t folderGeneration TS_GUARDED_BY(lock) = 0;
  // 1 + the generation whose folder a pass found without pictures; 0 for none.
  std::uint64_t emptyGenerationPlusOne TS_GUARDED_BY(lock) = 0;
  // 1 + the generation whose folder was logged as giving nothing to show.
  std::uint64_t loggedEmptyGenerationPlusOne TS_GUARDED_BY(lock) = 0;
  std::uint64_t passes TS_GUARDED_BY(lock) = 0;
  std::uint64_t passesStarted TS_GUARDED_BY(lock) = 0;
  std::uint64_t lastId TS_GUARDED_BY(lock) = 0;
};

ImageRotator::ImageRotator(LayerPlatform platform)
    : m_state(std::make_shared<State>(platform)), m_textureWork(&m_state->textureWork), m_worker(platform.pinCode) {
  Wake();  // the first pass: even no folder is a finding
}

void ImageRotator::Wake() {
  // Posted while a pass runs, it replaces one still waiting: one more pass,
  // which sees every change made before it.
  m_worker.Post([state = m_state] { Pass(*state); });
}

ImageRotator::~ImageRotator() {
  Stop();
  ClearQueue();
  MutexLock guard(m_state->lock);
  m_state->dropped.clear();
}

void ImageRotator::RequestStop() {
  State& s = *m_state;
  {
    // A rewind waiting for a pass must not wait for ever.
    MutexLock guard(s.lock);
    s.running = false;
    s.passDone.notify_all();
  }
}

void ImageRotator::Stop(std::chrono::steady_clock::time_point until) {
  RequestStop();
  // A read or decode cannot be cancelled. It has the shared state and queues
  // nothing once stopped; the worker pins our code until it is done.
  if (m_worker.Stop(until) == LatestJobWorker::Stopped::kLeftRunning)
    LOG_LINE("Rotator load still running at release: left to finish alone");
}

bool ImageRotator::IsListed(const FolderEntry& entry) {
  if ((entry.attributes & kArchive) == 0) return false;
  const std::u16string& name = entry.name;
  if (name.size() <= 4) return false;
  char16_t ext[4];
  ext[0] = name[name.size() - 4];
  for (int i = 1; i < 4; ++i) {
    const char16_t c = name[name.size() - 4 + i];
    ext[i] = static_cast<char16_t>(std::towlower(static_cast<std::wint_t>(c)));
  }
  for (const char16_t* known : kExtensions) {
    if (std::equal(ext, ext + 4, known)) return true;
  }
  return false;
}

std::uint32_t ImageRotator::KeyColor(std::int32_t enabled, const Color& key) {
  return enabled == 0 ? 0u : key.ToArgb();
}

void ImageRotator::Pass(State& s) {
  if (!s.running) return;
  {
    MutexLock guard(s.lock);
    ++s.passesStarted;
  }
  std::vector<std::u16string> files;
  const std::uint64_t generation = ScanFolder(s, files);
  FillQueue(s, files, generation);
  bool nothingToShow = false;
  {
    MutexLock guard(s.lock);
    ++s.passes;
    if (files.empty()) s.emptyGenerationPlusOne = generation + 1;
    // Once a folder: a user whose layer stays empty can see why.
    if (s.queue.empty() && s.folder[0] != 0 && generation == s.folderGeneration &&
        s.loggedEmptyGenerationPlusOne != generation + 1) {
      s.loggedEmptyGenerationPlusOne = generation + 1;
      nothingToShow = true;
    }
  }
  if (nothingToShow) LOG_LINE("Rotator folder has no picture to show");
  s.passDone.notify_all();
}

std::uint64_t ImageRotator::ScanFolder(State& s, std::vector<std::u16string>& files) {
  std::u16string folder;
  std::uint64_t generation;
  {
    MutexLock guard(s.lock);
    folder = s.folder;
    generation = s.folderGeneration;
  }
  // A folder that is gone lists nothing: the names of an earlier one would
  // be looked for in it.
  files.clear();
  if (!s.platform.files || folder.empty() || !s.platform.files->Exists(folder)) return generation;
  std::vector<FolderEntry> entries;
  if (!s.platform.files->List(folder + u"\\*", entries)) return generation;
  for (const FolderEntry& entry : entries) {
    if (IsListed(entry)) files.push_back(entry.name);
  }
  return generation;
}

void ImageRotator::FillQueue(State& s, const std::vector<std::u16string>& files, std::uint64_t generation) {
  // The listing's own generation: names listed in one folder are never
  // looked for in the next.
  if (files.empty() || !s.platform.files || !s.platform.decoder) return;
  // A pass ends after one round over the list without a picture: broken
  // files or a folder that changed under the list must not keep us busy.
  std::size_t failuresInARow = 0;
  while (s.running && failuresInARow < files.size()) {
    std::u16string path;
    std::uint32_t key;
    {
      MutexLock guard(s.lock);
      if (s.queue.size() >= kMaxQueued || s.folderGeneration != generation) return;
      if (s.nextIndex >= files.size()) s.nextIndex = 0;
      path = std::u16string(s.folder) + u"\\" + files[s.nextIndex];
      key = KeyColor(s.colorKeyEnabled, s.colorKey);
    }
    // Read and decode without the lock; whatever changed meanwhile is
    // checked before the picture is queued.
    DecodedPicture picture;
    bool loaded = false;
    std::vector<std::uint8_t> bytes;
    if (s.platform.files->Read(path, bytes, kMaxPictureFileBytes)) {
      try {
        picture = s.platform.decoder->Decode(bytes.data(), bytes.size(), 0, 0, key, s.largestSide);
        loaded = true;
      } catch (const PluginError&) {
        // not a readable picture, or too large (logged by the check): skipped
      }
    }
    MutexLock guard(s.lock);
    // Stopped meanwhile: nobody takes it any more.
    if (!s.running || s.folderGeneration != generation) return;
    const bool sameKey = KeyColor(s.colorKeyEnabled, s.colorKey) == key;
    if (loaded && sameKey && s.queue.size() < kMaxQueued) {
      s.queue.push_back(Queued{++s.lastId, std::move(picture), nullptr});
      s.NoteTextureWork();
      failuresInARow = 0;
    } else if (!loaded) {
      ++failuresInARow;
    }
    // A picture decoded with a key that changed meanwhile is dropped and the
    // same file tried again with the new one.
    if (!loaded || sameKey) ++s.nextIndex;
  }
}

void ImageRotator::SetFolder(const char16_t* path) {
  const std::u16string next = path ? std::u16string(path) : std::u16string();
  if (next.size() > kMaxPath) {
    LOG_LINE("Rotator folder too long, previous folder kept");
    return;
  }
  State& s = *m_state;
  {
    MutexLock guard(s.lock);
    s.DropQueue();
    std::copy(next.begin(), next.end(), s.folder);
    s.folder[next.size()] = 0;
    s.nextIndex = 0;
    ++s.folderGeneration;
  }
  Wake();
}

void ImageRotator::SetColorKeyEnabled(std::int32_t enabled, std::int32_t wait) {
  State& s = *m_state;
  bool cleared = false;
  std::uint64_t passesAtClear = 0;
  {
    MutexLock guard(s.lock);
    s.colorKeyEnabled = enabled;
    const std::size_t n = s.queue.size();
    if (n >= 1) {
      // The picture on screen came from the file before the oldest queued
      // one: step back over both so they reload with the new key.
      const std::int64_t back = static_cast<std::int64_t>(s.nextIndex) - static_cast<std::int64_t>(n) - 1;
      s.nextIndex = back < 0 ? 0u : static_cast<std::uint32_t>(back);
      s.DropQueue();
      cleared = true;
      passesAtClear = s.passesStarted;
    }
  }
  Wake();
  if (!cleared || wait == 0) return;
  // Until a picture is queued again, or a pass that started after the clear
  // has ended without one (nothing loadable), or we are shutting down; never
  // past kRewindWaitMs (a slow folder: the keyed picture shows when ready).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRewindWaitMs);
  MutexLock guard(s.lock);
  while (s.queue.empty() && s.running && s.passes <= passesAtClear && std::chrono::steady_clock::now() < deadline)
    guard.WaitFor(s.passDone, std::chrono::milliseconds(100));
}

void ImageRotator::SetLargestPictureSide(std::uint32_t side) {
  m_state->largestSide = side == 0 ? kMaxPicturePixelsPerSide : side;
}

void ImageRotator::SetColorKeyColor(float r, float g, float b, float a) {
  MutexLock guard(m_state->lock);
  m_state->colorKey = Color{r, g, b, a};
}

bool ImageRotator::FolderHasNoPictures() {
  MutexLock guard(m_state->lock);
  return m_state->queue.empty() && m_state->emptyGenerationPlusOne == m_state->folderGeneration + 1;
}

std::unique_ptr<gfx::Texture> ImageRotator::TakeNext() {
  State& s = *m_state;
  std::unique_ptr<gfx::Texture> texture;
  {
    MutexLock guard(s.lock);
    if (s.queue.empty()) return nullptr;
    Queued& front = s.queue.front();
    // Still decoded pixels, or being filled: it stays first.
    if (!front.texture && (!front.picture.Empty() || front.id == m_uploadId)) return nullptr;
    texture = std::move(front.texture);
    s.queue.pop_front();
    s.NoteTextureWork();
  }
  Wake();
  return texture;
}

void ImageRotator::PrepareTexture(gfx::GraphicsDevice& device) {
  State& s = *m_state;
  std::vector<std::unique_ptr<gfx::Texture>> dropped;
  bool queued = false;
  DecodedPicture picture;
  std::uint64_t id = 0;
  {
    MutexLock guard(s.lock);
    dropped.swap(s.dropped);
    for (Queued& q : s.queue) {
      if (m_uploadId != 0 && q.id == m_uploadId) queued = true;
      if (id == 0 && m_uploadId == 0 && !q.texture && !q.picture.Empty()) {
        picture = std::move(q.picture);
        q.picture = DecodedPicture();
        id = q.id;
      }
    }
    s.NoteTextureWork();
  }
  dropped.clear();  // freed here, on the drawing thread
  if (m_uploadId != 0) {
    if (!queued) {
      // The queue was emptied meanwhile: its texture is filled again by the
      // next picture of its size.
      m_upload.Cancel(m_spare);
      m_upload.TakeSpentPixels();
      m_uploadId = 0;
      return;
    }
    PictureUpload::Step step = m_upload.Next();
    // Handed over in the frame of its last band, so a picture due in the
    // next frame is not a frame late.
    if (step == PictureUpload::Step::Working && !m_upload.Active()) step = m_upload.Next();
    // Freed here: the rotator's loader may not run again for a whole period.
    m_upload.TakeSpentPixels();
    if (step == PictureUpload::Step::Done)
      FinishUpload(m_upload.Take());
    else if (step == PictureUpload::Step::Failed)
      FinishUpload(nullptr);
    return;
  }
  if (id == 0) return;
  // Only the texture is made (or the spare reused) in this frame; its rows
  // follow a band a frame.
  m_uploadId = id;
  if (m_upload.Start(device, std::move(picture), m_spare) == PictureUpload::Step::Failed) FinishUpload(nullptr);
}

void ImageRotator::FinishUpload(std::unique_ptr<gfx::Texture> texture) {
  const std::uint64_t id = std::exchange(m_uploadId, 0);
  {
    MutexLock guard(m_state->lock);
    for (Queued& q : m_state->queue) {
      if (q.id == id) {
        q.texture = std::move(texture);  // null: cannot be made, dropped at TakeNext
        m_state->NoteTextureWork();
        return;
      }
    }
  }
  Recycle(std::move(texture));
}

void ImageRotator::Recycle(std::unique_ptr<gfx::Texture> texture) {
  if (texture && PictureUpload::Reusable(*texture, texture->Width(), texture->Height())) m_spare = std::move(texture);
}

void ImageRotator::ReleaseDeviceObjects() {
  State& s = *m_state;
  m_upload.Cancel(m_spare);
  m_upload.TakeSpentPixels();
  m_uploadId = 0;
  m_spare.reset();
  std::vector<std::unique_ptr<gfx::Texture>> dropped;
  {
    MutexLock guard(s.lock);
    const std::size_t n = s.queue.size();
    if (n != 0) {
      const std::int64_t back = static_cast<std::int64_t>(s.nextIndex) - static_cast<std::int64_t>(n);
      s.nextIndex = back < 0 ? 0u : static_cast<std::uint32_t>(back);
      s.DropQueue();
    }
    dropped.swap(s.dropped);
    s.NoteTextureWork();
  }
  dropped.clear();
  Wake();
}

void ImageRotator::ClearQueue() {
  MutexLock guard(m_state->lock);
  m_state->DropQueue();
}

std::u16string ImageRotator::Folder() {
  MutexLock guard(m_state->lock);
  return std::u16string(m_state->folder);
}

std::uint32_t ImageRotator::NextIndex() {
  MutexLock guard(m_state->lock);
  return m_state->nextIndex;
}

void ImageRotator::SetNextIndex(std::uint32_t index) {
  MutexLock guard(m_state->lock);
  m_state->nextIndex = index;
}

std::size_t ImageRotator::QueueLength() {
  MutexLock guard(m_state->lock);
  return m_state->queue.size();
}

std::uint64_t ImageRotator::Passes() {
  MutexLock guard(m_state->lock);
  return m_state->passes;
}

bool ImageRotator::WaitForPass() {
  State& s = *m_state;
  MutexLock guard(s.lock);
  const std::uint64_t started = s.passesStarted;
  Wake();
  while (s.running && s.passes <= started) guard.WaitFor(s.passDone, std::chrono::milliseconds(100));
  return s.running;
}

}  // namespace belumira
