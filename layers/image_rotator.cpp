#include "layers/image_rotator.h"

#include <algorithm>
#include <cwctype>

#include "layers/picture_texture.h"
#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

namespace {
constexpr std::uint32_t kArchive = 0x20;  // FILE_ATTRIBUTE_ARCHIVE
constexpr std::size_t kMaxFileBytes = 256u * 1024u * 1024u;
constexpr std::uint32_t kMaxPictureSize = 8192;
const char16_t* const kExtensions[] = {u".bmp", u".dds", u".dib", u".hdr", u".jpg",
                                       u".pfm", u".png", u".ppm", u".tga"};
}  // namespace

ImageRotator::ImageRotator(LayerPlatform platform) : m_platform(std::move(platform)) {
  m_loaderThread = std::thread([this] { LoaderMain(); });
}

ImageRotator::~ImageRotator() {
  m_running = false;
  Wake();
  {
    // A rewind waiting for a pass must not wait for ever.
    std::lock_guard<std::mutex> guard(m_lock);
    m_passDone.notify_all();
  }
  if (m_loaderThread.joinable()) m_loaderThread.join();
  ClearQueue();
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

void ImageRotator::Wake() {
  {
    std::lock_guard<std::mutex> guard(m_wakeLock);
    if (m_wakeCount < 2) ++m_wakeCount;  // wakes while busy merge into two passes
  }
  m_wakeSignal.notify_one();
}

bool ImageRotator::WaitWake() {
  std::unique_lock<std::mutex> lock(m_wakeLock);
  m_wakeSignal.wait(lock, [this] { return m_wakeCount > 0; });
  --m_wakeCount;
  return true;
}

void ImageRotator::LoaderMain() {
  std::vector<std::u16string> files;
  bool signalled = true;  // the first pass runs before any wait
  while (m_running) {
    if (signalled) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_passesStarted;
      }
      ScanFolder(files);
      FillQueue(files);
      {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_passes;
      }
      m_passDone.notify_all();
    }
    signalled = WaitWake();
  }
}

void ImageRotator::ScanFolder(std::vector<std::u16string>& files) {
  std::u16string folder;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    folder = m_folder;
  }
  if (!m_platform.files || folder.empty() || !m_platform.files->Exists(folder)) return;
  std::vector<FolderEntry> entries;
  if (!m_platform.files->List(folder + u"\\*", entries)) return;
  files.clear();
  for (const FolderEntry& entry : entries) {
    if (IsListed(entry)) files.push_back(entry.name);
  }
}

void ImageRotator::FillQueue(const std::vector<std::u16string>& files) {
  if (files.empty() || !m_platform.files || !m_platform.decoder) return;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    generation = m_folderGeneration;
  }
  // A pass ends after one round over the list without a picture: broken
  // files or a folder that changed under the list must not keep us busy.
  std::size_t failuresInARow = 0;
  while (m_running && failuresInARow < files.size()) {
    std::u16string path;
    std::uint32_t key;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_queue.size() >= kMaxQueued || m_folderGeneration != generation) return;
      if (m_nextIndex >= files.size()) m_nextIndex = 0;
      path = std::u16string(m_folder) + u"\\" + files[m_nextIndex];
      key = KeyColor(m_colorKeyEnabled, m_colorKey);
    }
    // Read and decode without the lock; whatever changed meanwhile is
    // checked before the picture is queued.
    DecodedPicture picture;
    bool loaded = false;
    std::vector<std::uint8_t> bytes;
    if (m_platform.files->Read(path, bytes, kMaxFileBytes)) {
      try {
        picture = m_platform.decoder->Decode(bytes.data(), bytes.size(), 0, 0, key, kMaxPictureSize);
        loaded = true;
      } catch (const PluginError&) {
        // not a readable picture: skipped without a word
      }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_folderGeneration != generation) return;
    if (loaded && KeyColor(m_colorKeyEnabled, m_colorKey) == key && m_queue.size() < kMaxQueued) {
      m_queue.push_back(Queued{++m_lastId, std::move(picture), nullptr});
      failuresInARow = 0;
    } else if (!loaded) {
      ++failuresInARow;
    }
    // A picture decoded with a key that changed meanwhile is dropped and the
    // same file tried again with the new one.
    if (!loaded || KeyColor(m_colorKeyEnabled, m_colorKey) == key) ++m_nextIndex;
  }
}

void ImageRotator::SetFolder(const char16_t* path) {
  const std::u16string next = path ? std::u16string(path) : std::u16string();
  if (next.size() > kMaxPath) {
    LOG_LINE("Rotator folder too long, previous folder kept");
    return;
  }
  ClearQueue();
  {
    std::lock_guard<std::mutex> guard(m_lock);
    std::copy(next.begin(), next.end(), m_folder);
    m_folder[next.size()] = 0;
    m_nextIndex = 0;
    ++m_folderGeneration;
  }
  Wake();
}

void ImageRotator::SetColorKeyEnabled(std::int32_t enabled, std::int32_t wait) {
  bool cleared = false;
  std::uint64_t passesAtClear = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_colorKeyEnabled = enabled;
    const std::size_t n = m_queue.size();
    if (n >= 1) {
      // The picture on screen came from the file before the oldest queued
      // one: step back over both so they reload with the new key.
      const std::int64_t back = static_cast<std::int64_t>(m_nextIndex) - static_cast<std::int64_t>(n) - 1;
      m_nextIndex = back < 0 ? 0u : static_cast<std::uint32_t>(back);
      m_queue.clear();
      cleared = true;
      passesAtClear = m_passesStarted;
    }
  }
  Wake();
  if (!cleared || wait == 0) return;
  // Until a picture is queued again, or a pass that started after the clear
  // has ended without one (nothing loadable), or we are shutting down.
  std::unique_lock<std::mutex> lock(m_lock);
  while (m_queue.empty() && m_running && m_passes <= passesAtClear)
    m_passDone.wait_for(lock, std::chrono::milliseconds(100));
}

void ImageRotator::SetColorKeyColor(float r, float g, float b, float a) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_colorKey = Color{r, g, b, a};
}

std::unique_ptr<gfx::Texture> ImageRotator::TakeNext(gfx::GraphicsDevice* device) {
  Queued front;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty()) return nullptr;
    front = std::move(m_queue.front());
    m_queue.pop_front();
  }
  Wake();
  if (!front.texture && device != nullptr) front.texture = MakePictureTexture(*device, front.picture);
  return std::move(front.texture);
}

void ImageRotator::PrepareTexture(gfx::GraphicsDevice& device) {
  DecodedPicture picture;
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (Queued& q : m_queue) {
      if (!q.texture && !q.picture.Empty()) {
        picture = std::move(q.picture);
        q.picture = DecodedPicture();
        id = q.id;
        break;
      }
    }
  }
  if (id == 0) return;
  // Made outside the lock, so the loader is not held up; the settings thread
  // may have emptied the queue meanwhile, so look the entry up again.
  std::unique_ptr<gfx::Texture> texture = MakePictureTexture(device, picture);
  std::lock_guard<std::mutex> guard(m_lock);
  for (Queued& q : m_queue) {
    if (q.id == id) {
      q.texture = std::move(texture);  // null: cannot be made, dropped at TakeNext
      return;
    }
  }
}

void ImageRotator::ReleaseDeviceObjects() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::size_t n = m_queue.size();
    if (n == 0) return;
    const std::int64_t back = static_cast<std::int64_t>(m_nextIndex) - static_cast<std::int64_t>(n);
    m_nextIndex = back < 0 ? 0u : static_cast<std::uint32_t>(back);
    m_queue.clear();
  }
  Wake();
}

void ImageRotator::ClearQueue() {
  std::lock_guard<std::mutex> guard(m_lock);
  while (!m_queue.empty()) m_queue.pop_front();
}

std::u16string ImageRotator::Folder() {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::u16string(m_folder);
}

std::uint32_t ImageRotator::NextIndex() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_nextIndex;
}

void ImageRotator::SetNextIndex(std::uint32_t index) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_nextIndex = index;
}

std::size_t ImageRotator::QueueLength() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue.size();
}

std::uint64_t ImageRotator::Passes() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_passes;
}

bool ImageRotator::WaitForPass() {
  std::unique_lock<std::mutex> lock(m_lock);
  const std::uint64_t started = m_passesStarted;
  Wake();
  while (m_running && m_passes <= started) m_passDone.wait_for(lock, std::chrono::milliseconds(100));
  return m_running;
}

}  // namespace belumira
