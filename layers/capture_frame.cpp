#include "layers/capture_frame.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

CaptureFrame::CaptureFrame(CaptureCallbacks callbacks) : m_callbacks(callbacks) {}

CaptureFrame::~CaptureFrame() {
  // The graph first: its teardown stops the samples that reach us. The
  // device list goes after it, since a capture borrows its device entry.
  SetCapture(nullptr);
  MutexLock devices(m_devicesLock);
  m_devices.reset();
}

void CaptureFrame::SetCapture(std::unique_ptr<CaptureSource> capture) {
  MutexLock ops(m_captureOpsLock);
  {
    MutexLock guard(m_captureObjectLock);
    std::swap(m_pCapture, capture);
  }
  // `capture` now holds the old graph; its teardown waits for the streaming
  // thread, which may be inside OnSample, so only the operations lock (which
  // that thread never takes) is held here.
  capture.reset();
}

void CaptureFrame::SetCaptureDevices(std::shared_ptr<CaptureDevices> devices) {
  MutexLock guard(m_devicesLock);
  m_devices = std::move(devices);
}

std::shared_ptr<CaptureDevices> CaptureFrame::Devices() {
  MutexLock guard(m_devicesLock);
  return m_devices;
}

void CaptureFrame::ListDevices() {
  // The first need lists the devices, which can take seconds: never under
  // the operations lock, which a stop takes.
  if (const std::shared_ptr<CaptureDevices> devices = Devices()) devices->Count();
}

bool CaptureFrame::CaptureRuns() {
  const std::int32_t state = CaptureState();
  return state == 0 || state == 1;
}

std::int32_t CaptureFrame::CaptureState() {
  MutexLock guard(m_captureObjectLock);
  return m_pCapture ? m_pCapture->State() : 3;
}

bool CaptureFrame::HasCapture() {
  MutexLock guard(m_captureObjectLock);
  return m_pCapture != nullptr;
}

std::int32_t CaptureFrame::CaptureFlip() {
  MutexLock guard(m_captureObjectLock);
  return m_pCapture ? m_pCapture->Flip() : 0;
}

std::int32_t CaptureFrame::DeviceCount() {
  const std::shared_ptr<CaptureDevices> devices = Devices();
  return devices ? devices->Count() : 0;
}

std::vector<std::u16string> CaptureFrame::DeviceNames() {
  const std::shared_ptr<CaptureDevices> devices = Devices();
  return devices ? devices->DeviceNames() : std::vector<std::u16string>();
}

bool CaptureFrame::SelectDevice(std::int32_t position) {
  ListDevices();
  MutexLock ops(m_captureOpsLock);
  return SelectDeviceLocked(position);
}

bool CaptureFrame::SelectDeviceLocked(std::int32_t position) {
  const std::shared_ptr<CaptureDevices> devices = Devices();
  if (!devices || position < 0 || position >= devices->Count()) return false;
  // The new capture carries over the old one's run state.
  std::int32_t remembered = 3;
  std::unique_ptr<CaptureSource> old;
  {
    MutexLock guard(m_captureObjectLock);
    if (m_pCapture) remembered = m_pCapture->State();
    old = std::move(m_pCapture);
  }
  old.reset();  // tears the old graph down, which frees its device
  std::unique_ptr<CaptureSource> capture = devices->Open(position, FlipX != 0, FlipY != 0, m_callbacks);
  if (!capture) return false;  // the device is in use elsewhere
  {
    MutexLock guard(m_captureObjectLock);
    m_pCapture = std::move(capture);
  }
  DeviceIndex = position;
  if (remembered == 0 || remembered == 1) StartLocked();
  if (remembered == 1) PauseLocked();
  return true;
}

bool CaptureFrame::ControlsAllowed(bool needsDevice) const {
  return (!needsDevice || m_deviceSet) && DeviceIndex >= 0 && m_pCapture != nullptr;
}

void CaptureFrame::Start() {
  MutexLock ops(m_captureOpsLock);
  StartLocked();
}

void CaptureFrame::StartLocked() {
  if (ControlsAllowed(true)) m_pCapture->Start();
}

void CaptureFrame::Pause() {
  MutexLock ops(m_captureOpsLock);
  PauseLocked();
}

void CaptureFrame::PauseLocked() {
  if (ControlsAllowed(true)) m_pCapture->Pause();
}

void CaptureFrame::Stop() {
  MutexLock ops(m_captureOpsLock);
  if (ControlsAllowed(false)) m_pCapture->Stop();
}

void CaptureFrame::ToggleFlipX() {
  MutexLock ops(m_captureOpsLock);
  if (DeviceIndex < 0 || !m_pCapture) return;
  FlipX = FlipX != 0 ? 0 : 1;
  m_pCapture->ToggleMirror(CaptureSource::Mirror::LeftRight);
}

void CaptureFrame::ToggleFlipY() {
  MutexLock ops(m_captureOpsLock);
  if (DeviceIndex < 0 || !m_pCapture) return;
  FlipY = FlipY != 0 ? 0 : 1;
  m_pCapture->ToggleMirror(CaptureSource::Mirror::TopBottom);
}

void CaptureFrame::StopForEffect() {
  MutexLock ops(m_captureOpsLock);
  m_savedState = m_pCapture ? m_pCapture->State() : 3;
  if (ControlsAllowed(false)) m_pCapture->Stop();
}

void CaptureFrame::ResumeAfterRestart() {
  ListDevices();
  MutexLock ops(m_captureOpsLock);
  const std::int32_t saved = m_savedState;
  SelectDeviceLocked(DeviceIndex);
  if (saved == 0 || saved == 1) StartLocked();
  if (saved == 1) PauseLocked();
  m_savedState = 3;
}

CaptureFormat CaptureFrame::Format() {
  MutexLock guard(m_captureLock);
  return m_format;
}

void CaptureFrame::OnFormat(std::int32_t, std::uint32_t bufferLength, const CaptureFormat* header) {
  if (header == nullptr) return;
  CaptureFormat format;
  std::memcpy(&format, header, sizeof format);
  // Bottom-up streams give a negative height; the rows arrive top row first
  // either way.
  if (format.height < 0 && format.height > -kMaxCaptureSide - 1) format.height = -format.height;
  const std::size_t bytes = CapturePictureBytes(format);
  if (bytes == 0) {
    LOG_LINE_HEX("Camera format refused, bit count", format.bitCount);
  } else if (bufferLength < bytes) {
    LOG_LINE_HEX("Camera sample smaller than its format", bufferLength);
  } else {
    LOG_LINE_HEX("Camera delivers, width", format.width);
  }
  MutexLock guard(m_captureLock);
  m_format = format;
  m_formatValid = bytes != 0;
  m_formatChanged = m_formatValid;
  ++m_formatSerial;
}

void CaptureFrame::OnSample(std::int32_t, const std::uint8_t* rows, std::size_t bytes) {
  MutexLock sampleGuard(m_sampleLock);
  CaptureFormat format;
  std::uint32_t serial = 0;
  {
    MutexLock guard(m_captureLock);
    if (!m_formatValid) return;
    format = m_format;
    serial = m_formatSerial;
  }
  const std::size_t need = CapturePictureBytes(format);
  if (rows == nullptr || bytes < need) {
    // Once per format: a broken driver would otherwise log every sample.
    if (m_loggedSerial != serial) LOG_LINE_HEX("Camera sample dropped, bytes", bytes);
    m_loggedSerial = serial;
    return;
  }
  // The long copy happens here, outside m_captureLock, into a buffer only
  // this side touches; the drawing thread waits at most for a swap.
  m_filling.format = format;
  m_filling.rows.assign(rows, rows + need);
  MutexLock guard(m_captureLock);
  std::swap(m_filling, m_ready);
  m_readyFresh = true;
  m_samplesTaken.fetch_add(1);
}

bool CaptureFrame::Idle() { return DeviceIndex < 0 || !CaptureRuns(); }

void CaptureFrame::Render(float seconds) {
  if (Idle()) return;  // nothing drawn, no reload served
  bool fresh = false;
  {
    MutexLock guard(m_captureLock);
    if (m_formatChanged) {
      m_formatChanged = false;
      m_textureFormat = m_format;
      RequestReload();
    }
    if (m_readyFresh) {
      std::swap(m_ready, m_shown);
      m_readyFresh = false;
      fresh = true;
    }
  }
  if (fresh && m_pTextureFrame) Upload(m_shown);
  Frame::Render(seconds);
}

void CaptureFrame::CreateDeviceObjects(gfx::GraphicsDevice& device) {
  Frame::CreateDeviceObjects(device);
  {
    MutexLock guard(m_captureLock);
    if (m_formatValid) m_formatChanged = true;
  }
  m_deviceSet = true;
}

void CaptureFrame::ReleaseDeviceObjects() {
  m_deviceSet = false;
  Frame::ReleaseDeviceObjects();
}

void CaptureFrame::Reload() {
  m_pTextureFrame.reset();
  if (!m_device) return;
  gfx::Format displayFormat = gfx::Format::Unknown;
  if (gfx::Failed(m_device->GetDisplayModeFormat(displayFormat))) displayFormat = gfx::Format::X8R8G8B8;
  // The copy writes 4-byte texels; a 16-bit display takes a 32-bit texture.
  if (displayFormat != gfx::Format::X8R8G8B8 && displayFormat != gfx::Format::A8R8G8B8)
    displayFormat = gfx::Format::X8R8G8B8;
  if (CapturePictureBytes(m_textureFormat) == 0) return;
  std::unique_ptr<gfx::Texture> texture;
  const gfx::HResult hr = m_device->CreateTexture(static_cast<std::uint32_t>(m_textureFormat.width),
                                                  static_cast<std::uint32_t>(m_textureFormat.height), 1,
                                                  gfx::usage::kDynamic, displayFormat, gfx::Pool::Default, texture);
  // The backend has logged the result; the caller logs the text.
  if (gfx::Failed(hr) || !texture) throw PluginError("g_pDevice->CreateTexture(CaptureTextureFrame)");
  m_pTextureFrame = std::move(texture);
  // A fresh dynamic texture holds whatever the driver left: start black, and
  // show the newest picture at once if it is there.
  gfx::LockedRect locked;
  if (gfx::Succeeded(m_pTextureFrame->LockRect(0, locked, nullptr, gfx::lock::kDiscard))) {
    std::memset(locked.bits, 0, static_cast<std::size_t>(locked.pitch) * m_textureFormat.height);
    m_pTextureFrame->UnlockRect(0);
  }
  if (!m_shown.rows.empty()) Upload(m_shown);
}

void CaptureFrame::Upload(const Picture& picture) {
  gfx::SurfaceDesc desc;
  if (gfx::Failed(m_pTextureFrame->GetLevelDesc(0, desc))) return;
  // Discard lets the driver hand out fresh memory when the picture covers
  // the whole texture; otherwise the texels outside it must stay.
  const bool covers = static_cast<std::uint32_t>(picture.format.width) >= desc.width &&
                      static_cast<std::uint32_t>(picture.format.height) >= desc.height;
  gfx::LockedRect locked;
  if (gfx::Failed(m_pTextureFrame->LockRect(0, locked, nullptr, covers ? gfx::lock::kDiscard : 0u))) return;
  if (locked.bits != nullptr && locked.pitch > 0)
    CopyCaptureRows(picture.rows.data(), picture.format, static_cast<std::uint8_t*>(locked.bits),
                    static_cast<std::size_t>(locked.pitch), desc.width, desc.height);
  m_pTextureFrame->UnlockRect(0);
}

}  // namespace belumira
