#pragma once
// The movie layer: a live copy of a window named by the sender program, at the
// output's size, at most every 1/60 s. The copy runs on a worker thread
// (WindowCopyWorker); the drawing thread asks for it at the end of a frame
// the throttle says so, and uploads the newest finished copy, with the
// colour key folded in, only when one has arrived. Two textures take turns:
// Render draws the one that holds the newest upload, and UploadForNextFrame,
// once everything of the frame is drawn, fills the other, which the next
// frame shows, and then asks for the next copy. A copy asked for at the end
// of frame k is uploaded at the end of the first frame after it finished
// (k+1 when it takes less than a frame) and shown by the frame after that.
// Everything here runs on the drawing thread; the Movie page changes the
// colour key under Frame::m_lock, which the upload takes once to read it.
#include <cstdint>
#include <functional>
#include <memory>

#include "layers/frame.h"
#include "layers/window_copy.h"
#include "layers/window_copy_worker.h"

namespace belumira {

class DCFrame : public Frame {
 public:
  DCFrame();
  ~DCFrame() override;

  // Makes the window system's side, now and after a copy that never
  // returned (whose worker keeps the one it used); without one, AttachWindow
  // always fails. pinCode keeps our code loaded for a copy that never
  // returns (may be empty where nothing unloads it).
  using WindowCopyMaker = std::function<std::unique_ptr<WindowCopy>()>;
  void SetWindowCopy(WindowCopyMaker makeWindowCopy, std::function<void()> pinCode = {});

  // The 32-bit handle value from the pipe. False, and nothing changes, when
  // it names no window.
  bool AttachWindow(std::uint32_t window);
  void DetachWindow();
  bool Capturing() const { return m_capturing; }

  void Render(float seconds) override;
  // Detached, with its textures made: Render draws nothing and there is no
  // copy to upload.
  bool Idle() override { return !m_capturing && (m_pTextureFrame || !ReloadPending()); }
  void CreateDeviceObjects(gfx::GraphicsDevice& device) override;
  void ReleaseDeviceObjects() override;
  void Reload() override;
  // Last in the frame, after the text box: uploads a newly finished copy, if
  // any, into the texture not drawn this frame (the next Render draws it);
  // then asks for the next copy if this frame's Render found one due.
  void UploadForNextFrame();

  // Until the copy asked for has finished (tests, benchmarks).
  void WaitForCopy();

 private:
  void UploadNewestCopy();
  void Upload(gfx::Texture& texture, const WindowPixels& pixels);
  std::unique_ptr<gfx::Texture> MakeTexture();

  // The window copy's graphics are ours to start and stop, unless a copy
  // that never returned still uses them.
  bool GraphicsOurs() const;
  // A fresh window copy and worker, started as the device is; the ones
  // before are let go of (a copy left running holds its own).
  void MakeWorker();

  WindowCopyMaker m_makeWindowCopy;
  std::function<void()> m_pinCode;
  // Shared with the worker's copy in flight, which may outlive the frame.
  std::shared_ptr<WindowCopy> m_windowCopy;
  std::unique_ptr<WindowCopyWorker> m_worker;
  // Filled by the next upload while m_pTextureFrame is drawn.
  std::unique_ptr<gfx::Texture> m_pNextTexture;
  float m_refreshElapsed = 0.0f;  // drawing thread: the copy throttle
  const float m_refreshInterval = 1.0f / 60.0f;
  std::uint32_t m_window = 0;
  bool m_capturing = false;
  bool m_copyNow = false;    // first frame after an attach: copy at once
  bool m_copyDue = false;    // this frame's Render found a copy due: asked for at its end
  bool m_firstCopy = false;  // attached, but no copy of this window yet: draw nothing stale
};

}  // namespace belumira
