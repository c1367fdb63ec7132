#include "layers/picture_loader.h"

#include <exception>
#include <vector>

#include "base/log.h"
#include "base/plugin_error.h"
#include "layers/picture_header.h"

namespace belumira {

namespace {
// The largest picture file we read: a decoded 8192 x 8192 picture is far
// smaller than anything a sane encoder makes of that size.
constexpr std::size_t kMaxFileBytes = 256u * 1024u * 1024u;
}  // namespace

PictureLoader::PictureLoader(LayerPlatform platform, JobSource takeJob)
    : m_platform(std::move(platform)), m_takeJob(std::move(takeJob)) {}

PictureLoader::~PictureLoader() { Stop(); }

void PictureLoader::Request(bool fromMemory) {
  {
    std::lock_guard<std::mutex> guard(m_requestLock);
    if (m_stop) return;
    m_requested = true;
    m_requestFromMemory = fromMemory;
    ++m_requestSequence;
    if (!m_thread.joinable()) m_thread = std::thread([this] { Main(); });
  }
  m_requestSignal.notify_one();
}

void PictureLoader::Cancel() {
  std::lock_guard<std::mutex> guard(m_requestLock);
  m_requested = false;
  ++m_requestSequence;
}

bool PictureLoader::TakeResult(DecodedPicture& out) {
  std::uint64_t wanted;
  {
    std::lock_guard<std::mutex> guard(m_requestLock);
    wanted = m_requestSequence;
  }
  std::lock_guard<std::mutex> guard(m_resultLock);
  if (!m_hasResult) return false;
  m_hasResult = false;
  DecodedPicture result = std::move(m_result);
  m_result = DecodedPicture();
  if (m_resultSequence != wanted) return false;  // a newer request is on its way
  out = std::move(result);
  return true;
}

void PictureLoader::SetMaxSize(std::uint32_t size) { m_maxSize = size == 0 ? kMaxPictureSize : size; }

void PictureLoader::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_requestLock);
    m_stop = true;
  }
  m_requestSignal.notify_one();
  if (m_thread.joinable()) m_thread.join();
  // A box still up would keep our code on its thread's stack.
  std::lock_guard<std::mutex> guard(m_boxLock);
  if (m_platform.errorBox && m_boxOpen) m_platform.errorBox->CloseOpen();
  if (m_boxThread.joinable()) m_boxThread.join();
}

void PictureLoader::Main() {
  for (;;) {
    bool fromMemory;
    std::uint64_t sequence;
    {
      std::unique_lock<std::mutex> lock(m_requestLock);
      m_requestSignal.wait(lock, [this] { return m_requested || m_stop; });
      if (m_stop) return;
      m_requested = false;
      fromMemory = m_requestFromMemory;
      sequence = m_requestSequence;
    }
    Load(fromMemory, sequence);
  }
}

void PictureLoader::Load(bool fromMemory, std::uint64_t sequence) {
  const Job job = m_takeJob ? m_takeJob(fromMemory) : Job{};
  if (!job.any) return;
  try {
    if (!m_platform.decoder) throw PluginError("No picture decoder");
    DecodedPicture picture;
    const std::uint32_t maxSize = m_maxSize;
    if (fromMemory) {
      const PictureBlock& block = *job.picture;
      // Width and height come from the sender: bound them before anything
      // is allocated for them.
      if (block.width > maxSize || block.height > maxSize) {
        LOG_LINE_HEX("Picture size refused, largest side", block.width > block.height ? block.width : block.height);
        throw PluginError("D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
      }
      if (block.data == nullptr || block.size == 0)
        throw PluginError("D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
      // The pixels one decode makes are bounded too, whatever the picture.
      std::uint32_t width = block.width, height = block.height;
      if (FitPixelBudget(width, height))
        LOG_LINE_HEX("Picture size asked for capped to the decode budget, pixels",
                     static_cast<std::uint64_t>(block.width) * block.height);
      try {
        picture = m_platform.decoder->Decode(block.data, block.size, width, height, job.colorKey, maxSize);
      } catch (const PluginError&) {
        throw PluginError("D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
      }
    } else {
      std::vector<std::uint8_t> bytes;
      if (!m_platform.files || !m_platform.files->Read(job.path, bytes, kMaxFileBytes))
        throw PluginError("Error D3DXGetImageInfoFromFile");
      try {
        picture = m_platform.decoder->Decode(bytes.data(), bytes.size(), 0, 0, job.colorKey, maxSize);
      } catch (const PluginError&) {
        throw PluginError("Error D3DXGetImageInfoFromFile");
      }
    }
    std::lock_guard<std::mutex> guard(m_resultLock);
    m_result = std::move(picture);
    m_resultSequence = sequence;
    m_hasResult = true;
  } catch (const std::exception& error) {
    Report(error.what());
  }
}

void PictureLoader::Report(const std::string& text) {
  LogLine(__LINE__, text.c_str());
  if (!m_platform.errorBox) return;
  // One box per frame: while it is up, further failures are only logged, so a
  // sender pushing broken pictures cannot stack boxes.
  if (m_boxOpen.exchange(true)) return;
  std::lock_guard<std::mutex> guard(m_boxLock);
  if (m_boxThread.joinable()) m_boxThread.join();  // the previous box has closed
  std::shared_ptr<ErrorBox> box = m_platform.errorBox;
  m_boxThread = std::thread([this, box, text] {
    box->Show(text, "error");
    m_boxOpen = false;
  });
}

}  // namespace belumira
