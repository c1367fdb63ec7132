#include "layers/capture_frame.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

CaptureFrame::CaptureFrame(CaptureCallbacks callbacks) : m_callbacks(callbacks) {}

CaptureFrame::~CaptureFrame() {
  // The graph first: its teardown stops the samples that reach us.
  SetCapture(nullptr);
}

void CaptureFrame::SetCapture(std::unique_ptr<CaptureSource> capture) {
  {
    std::lock_guard<std::mutex> guard(m_captureObjectLock);
    std::swap(m_pCapture, capture);
  }
  // `capture` now holds the old graph; its teardown waits for the streaming
  // thread, which may be inside OnSample, so no lock of ours is held here.
}

bool CaptureFrame::CaptureRuns() {
  std::lock_guard<std::mutex> guard(m_captureObjectLock);
  if (!m_pCapture) return false;
  const std::int32_t state = m_pCapture->State();
  return state == 0 || state == 1;
}

CaptureFormat CaptureFrame::Format() {
  std::lock_guard<std::mutex> guard(m_captureLock);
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
  }
  std::lock_guard<std::mutex> guard(m_captureLock);
  m_format = format;
  m_formatValid = bytes != 0;
  m_formatChanged = m_formatValid;
  ++m_formatSerial;
}

void CaptureFrame::OnSample(std::int32_t, const std::uint8_t* rows, std::size_t bytes) {
  std::lock_guard<std::mutex> sampleGuard(m_sampleLock);
  CaptureFormat format;
  std::uint32_t serial = 0;
  {
    std::lock_guard<std::mutex> guard(m_captureLock);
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
  std::lock_guard<std::mutex> guard(m_captureLock);
  std::swap(m_filling, m_ready);
  m_readyFresh = true;
}

void CaptureFrame::Render(float seconds) {
  if (DeviceIndex < 0 || !CaptureRuns()) return;  // nothing drawn, no reload served
  bool fresh = false;
  {
    std::lock_guard<std::mutex> guard(m_captureLock);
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
  std::lock_guard<std::mutex> guard(m_captureLock);
  if (m_formatValid) m_formatChanged = true;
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
  const gfx::HResult hr =
      m_device->CreateTexture(static_cast<std::uint32_t>(m_textureFormat.width),
                               static_cast<std::uint32_t>(m_textureFormat.height), 1, gfx::usage::kDynamic,
                               displayFormat, gfx::Pool::Default, texture);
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
