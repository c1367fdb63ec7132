#include "layers/image_frame.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/log.h"
#include "layers/picture_limit.h"

namespace belumira {

namespace {
using Event = PictureSource::Event;
using Step = PictureSource::Step;
}  // namespace

ImageFrame::ImageFrame(LayerPlatform platform)
    : m_rotator(platform), m_loader(platform, [this](bool fromMemory) { return TakeLoadJob(fromMemory); }) {}

ImageFrame::~ImageFrame() {
  // The loader reads our records and fields: it has to be gone first. Both
  // loaders stop together, so a release waits for them once, not in turn.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PictureLoader::kStopWaitMs);
  m_rotator.RequestStop();
  m_loader.Stop(until);
  m_rotator.Stop(until);
}

void ImageFrame::Render(float seconds) {
  const bool folder = ImageMode == 0;
  if (folder) {
    const float period = m_rotator.period;
    if (period > 0.0f) {
      m_rotator.elapsed += seconds;
      if (period <= m_rotator.elapsed) {
        m_rotator.elapsed = 0.0f;
        RequestReload();
      }
    }
    // A picture due that was not ready (nothing loaded yet, or its texture
    // still being filled): shown as soon as it is, not a whole period later.
    if (m_source.Current() == PictureSource::State::FolderDue && m_rotator.QueueLength() > 0) RequestReload();
  }
  const bool swapped = TakeReloadRequest() && ReloadSource();
  TakeLoadedPicture();
  m_loader.FreeLater(m_upload.TakeSpentPixels());
  // The frame that shows a folder picture only swaps it in.
  if (m_device && !swapped) m_rotator.PrepareTexture(*m_device);
  m_textureShown = m_pTextureFrame != nullptr;
  Draw();
}

// Every step of Render and PreloadFilled with nothing to do: no folder to
// time, no reload asked for, no picture shown, on its way or being filled,
// no folder texture to make or free, and the tint (which templates save)
// already as Draw would leave it.
bool ImageFrame::Idle() {
  if (ImageMode == 0 || ReloadPending() || m_pTextureFrame || m_source.Loading() || m_upload.Texture() != nullptr ||
      m_filled != nullptr)
    return false;
  return !m_loader.ResultWaiting() && !m_rotator.HasTextureWork() && TintAlphaCurrent();
}

void ImageFrame::Reload() { ReloadSource(); }

bool ImageFrame::ReloadSource() {
  const std::int32_t mode = ImageMode;
  std::unique_ptr<gfx::Texture> next;
  Event event;
  if (mode == 0) {
    next = m_rotator.TakeNext();
    event = next                              ? Event::FolderPictureTaken
            : m_rotator.FolderHasNoPictures() ? Event::FolderWithoutAny
                                              : Event::FolderNotReady;
  } else if (mode == 2) {
    event = Event::PipeReload;
  } else {
    event = m_hasPath ? Event::FileReload : Event::NoFileReload;
  }
  CancelUpload();
  switch (m_source.Handle(event)) {
    case Step::LoadFile:
      DropShown();
      m_loader.Request(false);
      break;
    case Step::LoadFileKeepShown:
      m_loader.Request(false);
      break;
    case Step::LoadPipe:
      m_loader.Request(true);
      break;
    case Step::ShowFolderPicture:
      // The picture replaced is filled again by a later one of its size.
      m_rotator.Recycle(std::move(m_pTextureFrame));
      m_pTextureFrame = std::move(next);
      return true;
    case Step::DropShown:
      DropShown();
      break;
    default:
      break;
  }
  return false;
}

void ImageFrame::DropShown() {
  if (m_pTextureFrame && PictureUpload::Reusable(*m_pTextureFrame, m_pTextureFrame->Width(), m_pTextureFrame->Height()))
    m_spareTexture = std::move(m_pTextureFrame);
  m_pTextureFrame.reset();
}

void ImageFrame::TakeLoadedPicture() {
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
  if (step != PictureUpload::Step::Done && step != PictureUpload::Step::Failed) return;
  switch (m_source.Handle(step == PictureUpload::Step::Done ? Event::Loaded : Event::LoadFailed)) {
    case Step::ShowLoaded:
      // The picture replaced is filled again by the next one of its size.
      DropShown();
      m_pTextureFrame = m_upload.Take();
      break;
    case Step::DropLoaded:
      m_upload.Cancel(m_spareTexture);
      break;
    case Step::ReportFileFailure:
      m_loader.ReportFailure("D3DXCreateTextureFromFile(D3DXCreateTextureFromFile) failed");
      break;
    case Step::ReportPipeFailure:
      m_loader.ReportFailure("D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
      break;
    default:
      break;
  }
}

void ImageFrame::PreloadFilled() {
  // Still the upload's (Done comes at the next Render): nothing else frees it.
  if (m_filled != nullptr && m_filled == m_upload.Texture()) m_filled->PreLoad();
  m_filled = nullptr;
}

void ImageFrame::CancelUpload() {
  m_loader.Cancel();
  m_upload.Cancel(m_spareTexture);
  m_loader.FreeLater(m_upload.TakeSpentPixels());
  m_filled = nullptr;
}

void ImageFrame::CreateDeviceObjects(gfx::GraphicsDevice& device) {
  Frame::CreateDeviceObjects(device);
  // Files, folders and pictures from the pipe: never more than the device
  // takes, refused alike.
  const std::uint32_t largest = LargestPictureSide(device);
  m_loader.SetMaxSize(largest);
  m_rotator.SetLargestPictureSide(largest);
}

void ImageFrame::ReleaseDeviceObjects() {
  m_source.Handle(Event::DeviceReleased);
  Frame::ReleaseDeviceObjects();
  m_textureShown = false;
  // A load that finishes while there is no device would be made into a
  // texture on the next one: drop it, the next reload asks again.
  CancelUpload();
  m_spareTexture.reset();
  m_rotator.ReleaseDeviceObjects();
}

void ImageFrame::SetPicturePath(const char16_t* path) {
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
    m_source.ForgetKeepShown();  // another file: nothing of the old one stays
    RequestReload();
  } else if (ImagePath[0] != 0 || m_hasPath || m_textureShown) {
    // Only the drawing thread may look at the texture: a path set means a
    // picture is (or is about to be) shown, m_textureShown that one from the
    // pipe or the folder is.
    ImagePath[0] = 0;
    m_hasPath = false;
    RequestReload();
  }
}

std::u16string ImageFrame::PicturePath() {
  MutexLock guard(m_lock);
  return std::u16string(ImagePath);
}

void ImageFrame::ColorKeyColorChanged() {
  m_rotator.SetColorKeyColor(m_colorKey.r, m_colorKey.g, m_colorKey.b, m_colorKey.a);
}

void ImageFrame::ColorKeySwitched(std::int32_t enabled, bool mayWait) {
  m_rotator.SetColorKeyEnabled(enabled, mayWait && ImageMode == 0 ? 1 : 0);
  m_source.MarkKeepShown();
}

void ImageFrame::ShowPicture(PictureBlock* record, GlobalMemory& memory) {
  {
    MutexLock guard(m_lock);
    // A pending record no loader has taken yet is replaced (and released).
    m_pendingPicture = OwnedPicture(record, &memory);
  }
  ImageMode = 2;
  ImageEnabled = 1;
  RequestReload();
}

bool ImageFrame::ShowQueuedPicture(MessageQueue& queues, QueuedMessage*& record) {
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

PictureLoader::Job ImageFrame::TakeLoadJob(bool fromMemory) {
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
