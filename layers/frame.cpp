#include "layers/frame.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "graphics/placement.h"
#include "layers/picture_texture.h"
#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

OwnedPicture::OwnedPicture(OwnedPicture&& other) noexcept
    : m_block(std::exchange(other.m_block, nullptr)), m_memory(std::exchange(other.m_memory, nullptr)) {}

OwnedPicture& OwnedPicture::operator=(OwnedPicture&& other) noexcept {
  if (this != &other) {
    Reset();
    m_block = std::exchange(other.m_block, nullptr);
    m_memory = std::exchange(other.m_memory, nullptr);
  }
  return *this;
}

void OwnedPicture::Reset() {
  PictureBlock* block = std::exchange(m_block, nullptr);
  GlobalMemory* memory = std::exchange(m_memory, nullptr);
  if (block != nullptr && memory != nullptr) ReleasePictureBlock(*memory, block);
}

Frame::Frame(LayerPlatform platform)
    : m_rotator(platform), m_loader(platform, [this](bool fromMemory) { return TakeLoadJob(fromMemory); }) {}

Frame::~Frame() {
  // The loader reads our records and fields: it has to be gone first. Both
  // loaders stop together, so a release waits for them once, not in turn.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureLoader::kStopWaitMs);
  m_rotator.RequestStop();
  m_loader.Stop(until);
  m_rotator.Stop(until);
}

void Frame::Render(float seconds) {
  if (ImageMode == 0) {
    const float period = m_rotator.period;
    if (period > 0.0f) {
      m_rotator.elapsed += seconds;
      if (period <= m_rotator.elapsed) {
        m_rotator.elapsed = 0.0f;
        m_reload = 1;
      }
    }
  }
  // Folder mode with a picture due that was not ready (nothing loaded yet,
  // or its texture still being filled): shown as soon as it is, not a whole
  // period later.
  if (m_folderPictureDue && ImageMode == 0 && m_rotator.QueueLength() > 0) m_reload = 1;
  m_folderPictureSwapped = false;
  if (m_reload.exchange(0) != 0) Reload();
  TakeLoadedPicture();
  // The frame that shows a folder picture only swaps it in.
  if (m_device && !m_folderPictureSwapped) m_rotator.PrepareTexture(*m_device);

  m_textureShown = m_pTextureFrame != nullptr;
  Color tint;
  {
    MutexLock guard(m_tintLock);
    m_tint.a = Alpha;
    tint = m_tint;
  }
  if (!m_pTextureFrame || !m_pSpriteFramee) return;

  const float pw = static_cast<float>(m_pTextureFrame->Width());
  const float ph = static_cast<float>(m_pTextureFrame->Height());
  if (pw <= 0.0f || ph <= 0.0f) return;
  m_frameMatrix = MatrixOn(static_cast<float>(m_targetDesc.width), static_cast<float>(m_targetDesc.height), pw, ph);
  m_pSpriteFramee->SetTransform(m_frameMatrix);
  if (gfx::Failed(m_pSpriteFramee->Begin(kSpriteAlphaBlend))) return;
  const gfx::Vector3 origin;
  m_pSpriteFramee->Draw(m_pTextureFrame.get(), nullptr, nullptr, &origin, tint.ToArgb());
  m_pSpriteFramee->End();
}

void Frame::TakeLoadedPicture() {
  // The newest picture wins over one still being uploaded; the frame that
  // takes a picture only makes (or reuses) its texture, the next ones fill it
  // and the one after them shows it.
  DecodedPicture picture;
  PictureUpload::Step step = PictureUpload::Step::Idle;
  m_filled = nullptr;
  if (m_loader.TakeResult(picture)) {
    if (!m_device) return;  // the device went away meanwhile
    step = m_upload.Start(*m_device, std::move(picture), m_spareTexture);
  } else {
    step = m_upload.Next();
    if (step == PictureUpload::Step::Working && !m_upload.Active()) m_filled = m_upload.Texture();
  }
  if (step == PictureUpload::Step::Done) {
    // The picture replaced is filled again by the next one of its size.
    if (m_pTextureFrame && PictureUpload::Reusable(*m_pTextureFrame, m_pTextureFrame->Width(), m_pTextureFrame->Height()))
      m_spareTexture = std::move(m_pTextureFrame);
    m_pTextureFrame = m_upload.Take();
  } else if (step == PictureUpload::Step::Failed) {
    // In the pipe's case the previous picture stays; a file leaves the layer
    // empty (its texture went at the reload).
    m_loader.ReportFailure(m_loadFromMemory != 0
                               ? "D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed"
                               : "D3DXCreateTextureFromFile(D3DXCreateTextureFromFile) failed");
  }
}

void Frame::PreloadFilled() {
  // Still the upload's (Done comes at the next Render): nothing else frees it.
  if (m_filled != nullptr && m_filled == m_upload.Texture()) m_filled->PreLoad();
  m_filled = nullptr;
}

void Frame::CancelUpload() {
  m_loader.Cancel();
  m_upload.Cancel(m_spareTexture);
  m_filled = nullptr;
}

void Frame::CreateDeviceObjects(gfx::GraphicsDevice& device) {
  m_device = &device;
  {
    std::unique_ptr<gfx::Surface> pDeviceRenderTarget;
    if (gfx::Failed(device.GetRenderTarget(0, pDeviceRenderTarget)) || !pDeviceRenderTarget)
      throw PluginError("g_pDevice->GetRenderTarget failed");
    if (gfx::Failed(pDeviceRenderTarget->GetDesc(m_targetDesc)))
      throw PluginError("pDeviceRenderTarget->GetDesc failed");
  }
  m_pSpriteFramee = device.CreateSprite();
  if (!m_pSpriteFramee) throw PluginError("D3DXCreateSprite(m_pSpriteFramee) failed");
  m_frameMatrix = gfx::Matrix4::Identity();
  // Pictures from the pipe name their own size: never more than the device
  // takes. Without caps, what every Direct3D 9 part takes.
  gfx::DeviceCaps caps;
  std::uint32_t largest = 2048;
  if (gfx::Succeeded(device.GetDeviceCaps(caps)) && caps.maxTextureWidth != 0 && caps.maxTextureHeight != 0)
    largest = std::min(caps.maxTextureWidth, caps.maxTextureHeight);
  m_loader.SetMaxSize(std::min(largest, PictureLoader::kMaxPictureSize));
}

void Frame::ReleaseDeviceObjects() {
  m_pSpriteFramee.reset();
  m_pTextureFrame.reset();
  m_textureShown = false;
  // A load that finishes while there is no device would be made into a
  // texture on the next one: drop it, the next reload asks again.
  CancelUpload();
  m_spareTexture.reset();
  m_rotator.ReleaseDeviceObjects();
  m_device = nullptr;
}

void Frame::Reload() {
  const std::int32_t mode = ImageMode;
  // Taken by every reload, so a switch made in another mode is not applied
  // to a later file reload.
  const bool keepShown = m_keepShownAtReload.exchange(false);
  if (mode == 0) {
    std::unique_ptr<gfx::Texture> next = m_rotator.TakeNext();
    m_folderPictureDue = !next;
    if (next) {
      CancelUpload();
      // The picture replaced is filled again by a later one of its size.
      m_rotator.Recycle(std::move(m_pTextureFrame));
      m_pTextureFrame = std::move(next);
      m_folderPictureSwapped = true;
    } else if (m_rotator.FolderHasNoPictures()) {
      // Between two pictures the last one stays; a folder without any
      // shows nothing rather than a picture of the folder chosen before.
      m_pTextureFrame.reset();
    }
    return;
  }
  m_folderPictureDue = false;
  if (mode == 2) {
    m_loadFromMemory = 1;
    m_loader.Request(true);
    return;
  }
  // Another file empties the layer until it is loaded; the same file with
  // the key switched keeps its picture (the texture is replaced when the
  // keyed one is done), so the switch does not flash the video through.
  if (!(keepShown && m_hasPath)) {
    if (m_pTextureFrame && PictureUpload::Reusable(*m_pTextureFrame, m_pTextureFrame->Width(), m_pTextureFrame->Height()))
      m_spareTexture = std::move(m_pTextureFrame);
    m_pTextureFrame.reset();
  }
  if (!m_hasPath) {
    CancelUpload();
    return;
  }
  m_loadFromMemory = 0;
  m_loader.Request(false);
}

void Frame::SetPicturePath(const char16_t* path) {
  MutexLock guard(m_lock);
  const std::u16string next = path ? std::u16string(path) : std::u16string();
  if (!next.empty()) {
    if (next.size() > kMaxPath) {
      LOG_LINE("Picture path too long, ignored");
      return;
    }
    if (next == ImagePath) return;
    std::copy(next.begin(), next.end(), ImagePath);
    ImagePath[next.size()] = 0;
    m_hasPath = true;
    m_keepShownAtReload = false;  // another file: nothing of the old one stays
    m_reload = 1;
  } else if (ImagePath[0] != 0 || m_hasPath || m_textureShown) {
    // Only the drawing thread may look at the texture: a path set means a
    // picture is (or is about to be) shown, m_textureShown that one from the
    // pipe or the folder is.
    ImagePath[0] = 0;
    m_hasPath = false;
    m_reload = 1;
  }
}

std::u16string Frame::PicturePath() {
  MutexLock guard(m_lock);
  return std::u16string(ImagePath);
}

void Frame::SetTint(std::uint32_t packed) {
  MutexLock guard(m_tintLock);
  m_tint = Color::FromPacked(packed);
}

Color Frame::Tint() const {
  MutexLock guard(m_tintLock);
  return m_tint;
}

void Frame::SetColorKey(std::uint32_t packed) {
  MutexLock guard(m_lock);
  m_colorKey = Color::FromPacked(packed);
  m_rotator.SetColorKeyColor(m_colorKey.r, m_colorKey.g, m_colorKey.b, m_colorKey.a);
}

Color Frame::ColorKey() {
  MutexLock guard(m_lock);
  return m_colorKey;
}

void Frame::SetColorKeyEnabled(std::int32_t enabled, bool mayWait) {
  {
    MutexLock guard(m_lock);
    ColorKeyEnabled = enabled;
  }
  // The rotator's rewind may wait for its loader: not under m_lock, which the
  // drawing thread and the picture loader take.
  m_rotator.SetColorKeyEnabled(enabled, mayWait && ImageMode == 0 ? 1 : 0);
  m_keepShownAtReload = true;
  m_reload = 1;
}

void Frame::ShowPicture(PictureBlock* record, GlobalMemory& memory) {
  {
    MutexLock guard(m_lock);
    // A pending record no loader has taken yet is replaced (and released).
    m_pendingPicture = OwnedPicture(record, &memory);
  }
  ImageMode = 2;
  ImageEnabled = 1;
  m_reload = 1;
}

bool Frame::ShowQueuedPicture(MessageQueue& queues, QueuedMessage*& record) {
  if (!queues.Peek(PictureQueue, record)) return false;
  auto* block = static_cast<PictureBlock*>(record->payload);
  const bool takenOut = record->priority != 0;  // Peek took a priority record out of the queue
  if (block != nullptr) ShowPicture(block, queues.PictureMemory());
  if (takenOut) {
    record->payload = nullptr;  // the block is ours now
    queues.Release(PictureQueue, record);
  } else {
    queues.PopFront(PictureQueue);
  }
  return true;
}

PictureLoader::Job Frame::TakeLoadJob(bool fromMemory) {
  MutexLock guard(m_lock);
  PictureLoader::Job job;
  job.colorKey = ImageRotator::KeyColor(ColorKeyEnabled, m_colorKey);
  if (fromMemory) {
    if (m_pendingPicture) m_currentPicture = std::move(m_pendingPicture);
    job.picture = m_currentPicture.Get();
    job.any = job.picture != nullptr;
  } else {
    job.path = ImagePath;
    job.any = !job.path.empty();
  }
  return job;
}

}  // namespace belumira
