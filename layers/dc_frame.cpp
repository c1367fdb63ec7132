#include "layers/dc_frame.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/log.h"
#include "base/plugin_error.h"
#include "layers/window_texels.h"

namespace belumira {

DCFrame::DCFrame() = default;

DCFrame::~DCFrame() {
  DetachWindow();
  if (GraphicsOurs()) m_windowCopy->StopGraphics();
}

void DCFrame::SetWindowCopy(WindowCopyMaker makeWindowCopy, std::function<void()> pinCode) {
  DetachWindow();
  m_makeWindowCopy = std::move(makeWindowCopy);
  m_pinCode = std::move(pinCode);
  MakeWorker();
}

void DCFrame::MakeWorker() {
  if (GraphicsOurs() && m_device) m_windowCopy->StopGraphics();
  m_worker.reset();
  m_windowCopy.reset();
  if (m_makeWindowCopy) m_windowCopy = m_makeWindowCopy();
  if (!m_windowCopy) return;
  m_worker = std::make_unique<WindowCopyWorker>(m_windowCopy, m_pinCode);
  if (m_device && !m_windowCopy->StartGraphics()) LOG_LINE("Movie layer: GDI+ did not start");
}

bool DCFrame::GraphicsOurs() const { return m_windowCopy && !(m_worker && m_worker->Abandoned()); }

void DCFrame::WaitForCopy() {
  if (m_worker) m_worker->WaitIdle();
}

bool DCFrame::AttachWindow(std::uint32_t window) {
  if (!m_worker) return false;
  if (m_targetDesc.width == 0 || m_targetDesc.height == 0) {
    LOG_LINE_HEX("AttachWindow before the device is set up", window);
    return false;
  }
  // A copy left running keeps its worker, which copies no more: the layer
  // goes on with a fresh one (the earlier window went with the old).
  bool attached = !m_worker->Abandoned() && m_worker->Attach(window, m_targetDesc.width, m_targetDesc.height);
  if (!attached && m_worker->Abandoned()) {
    LOG_LINE("Movie layer: a fresh window copy after one left running");
    m_window = 0;
    m_capturing = false;
    MakeWorker();
    attached = m_worker && m_worker->Attach(window, m_targetDesc.width, m_targetDesc.height);
  }
  // The copy is set up for the output's size before the old window is let
  // go, so a bad handle leaves the earlier window attached.
  if (!attached) return false;
  m_window = window;
  m_capturing = true;
  m_copyNow = true;
  m_firstCopy = true;
  LOG_LINE_HEX("Movie window attached", window);
  return true;
}

void DCFrame::DetachWindow() {
  if (m_worker) m_worker->Detach();
  m_window = 0;
  m_capturing = false;
  m_copyDue = false;
}

void DCFrame::Render(float seconds) {
  const bool due = AdvanceRefresh(m_refreshElapsed, m_refreshInterval, seconds) || m_copyNow;
  if (m_capturing && m_pTextureFrame) {
    if (due) {
      m_copyNow = false;
      m_copyDue = true;  // asked for at the frame's end, see UploadForNextFrame
    }
    if (!m_firstCopy) Frame::Render(seconds);
  } else if (!m_pTextureFrame) {
    // Serves the reload that CreateDeviceObjects asked for, attached or not,
    // so a window attached before the first frame is shown too.
    Frame::Render(seconds);
  }
  // A texture while detached: nothing is drawn.
}

// Under Wine (32-bit) every lock and every sprite draw waits for the
// device's command thread to finish what came before it, and moving a whole
// output-sized texture to the device is long. Done once the frame is drawn
// (the frame loop calls this last), the lock waits for no upload of ours and
// fills a texture last drawn a frame ago; PreLoad queues the move now, so it
// runs while the host presents and prepares its next video picture (whose
// own upload waits for it) rather than inside the next DrawFrame's draws.
// The next copy is asked for only after that: a copy of another process's
// window keeps Wine's window system busy for tens of milliseconds, and one
// started before the layer's draw made that draw wait for it (the movie's
// DrawFrame 2-3 times the reference's; asked for here, about 1.1 times).
void DCFrame::UploadForNextFrame() {
  UploadNewestCopy();
  if (!m_copyDue) return;
  m_copyDue = false;
  if (m_capturing) m_worker->RequestCopy();
}

void DCFrame::UploadNewestCopy() {
  if (!m_capturing || !m_pTextureFrame || !m_pNextTexture) return;
  gfx::Texture& next = *m_pNextTexture;
  const WindowCopyWorker::Taken taken =
      m_worker->TakeNewest([this, &next](const WindowPixels& pixels) { Upload(next, pixels); });
  if (taken == WindowCopyWorker::Taken::WindowGone) DetachWindow();
  if (taken != WindowCopyWorker::Taken::Copied) return;
  next.PreLoad();
  std::swap(m_pTextureFrame, m_pNextTexture);
  m_firstCopy = false;
}

void DCFrame::Upload(gfx::Texture& texture, const WindowPixels& pixels) {
  ColorKeyMode keyMode = ColorKeyMode::Off;
  std::uint32_t key = 0;
  {
    MutexLock guard(m_lock);
    if (ColorKeyEnabled == 1) {
      keyMode = ColorKeyMode::On;
      key = TexelKey(m_colorKey.r, m_colorKey.g, m_colorKey.b);
    }
  }

  std::unique_ptr<gfx::Surface> surface;
  if (gfx::Failed(texture.GetSurfaceLevel(0, surface)) || !surface)
    throw PluginError("m_pTextureFrame->GetSurfaceLevel(0)");
  gfx::SurfaceDesc desc;
  if (gfx::Failed(surface->GetDesc(desc))) throw PluginError("m_pTextureFrame->GetSurfaceLevel(0)");
  const std::uint32_t width = std::min(desc.width, pixels.width);
  const std::uint32_t height = std::min(desc.height, pixels.height);
  const bool covers = width == desc.width && height == desc.height;
  gfx::LockedRect locked;
  if (gfx::Failed(surface->LockRect(locked, nullptr, covers ? gfx::lock::kDiscard : 0u)) || locked.bits == nullptr)
    throw PluginError("pRenderSurface->LockRect()");
  CopyWindowTexels(pixels.data, pixels.pitch, static_cast<std::uint8_t*>(locked.bits),
                   static_cast<std::size_t>(locked.pitch), width, height, keyMode, key);
  surface->UnlockRect();
}

void DCFrame::Reload() {
  // A colour-key change asks for a reload too, but the key is applied at every
  // copy: a texture of the output's size is kept, so the layer does not blank.
  if (m_pTextureFrame && m_pNextTexture && m_pTextureFrame->Width() == m_targetDesc.width &&
      m_pTextureFrame->Height() == m_targetDesc.height)
    return;
  m_pTextureFrame.reset();
  m_pNextTexture.reset();
  if (!m_device) return;
  std::unique_ptr<gfx::Texture> shown = MakeTexture();
  m_pNextTexture = MakeTexture();
  m_pTextureFrame = std::move(shown);
}

std::unique_ptr<gfx::Texture> DCFrame::MakeTexture() {
  std::unique_ptr<gfx::Texture> texture;
  const gfx::HResult hr = m_device->CreateTexture(m_targetDesc.width, m_targetDesc.height, 1, gfx::usage::kDynamic,
                                                  gfx::Format::A8R8G8B8, gfx::Pool::Default, texture);
  // The backend has logged the result; the caller logs the text.
  if (gfx::Failed(hr) || !texture) throw PluginError("g_pDevice->CreateTexture(CaptureTextureFrame)");
  // Transparent until the first copy: the base draws the texture right away.
  gfx::LockedRect locked;
  if (gfx::Succeeded(texture->LockRect(0, locked, nullptr, gfx::lock::kDiscard))) {
    if (locked.bits != nullptr)
      std::memset(locked.bits, 0, static_cast<std::size_t>(locked.pitch) * m_targetDesc.height);
    texture->UnlockRect(0);
  }
  return texture;
}

void DCFrame::CreateDeviceObjects(gfx::GraphicsDevice& device) {
  RequestReload();
  Frame::CreateDeviceObjects(device);
  if (GraphicsOurs() && !m_windowCopy->StartGraphics()) LOG_LINE("Movie layer: GDI+ did not start");
}

void DCFrame::ReleaseDeviceObjects() {
  Frame::ReleaseDeviceObjects();
  m_pNextTexture.reset();
  // The detach waits for a copy in flight on the worker (bounded): only then
  // may the window system's side be stopped.
  DetachWindow();
  if (GraphicsOurs()) m_windowCopy->StopGraphics();
}

}  // namespace belumira
