#pragma once
// The movie layer: a live copy of a window named by the sender program, at the
// output's size, at most every 1/60 s. Everything here runs on the drawing
// thread; the Movie page changes the colour key under Frame::m_lock, which the
// copy takes once per copy to read it.
#include <cstdint>
#include <memory>

#include "layers/frame.h"
#include "layers/window_copy.h"

namespace belumira {

class DCFrame : public Frame {
 public:
  DCFrame();
  ~DCFrame() override;

  // The window system's side; without one, AttachWindow always fails.
  void SetWindowCopy(std::unique_ptr<WindowCopy> windowCopy);

  // The 32-bit handle value from the pipe. False, and nothing changes, when
  // it names no window.
  bool AttachWindow(std::uint32_t window);
  void DetachWindow();
  bool Capturing() const { return m_capturing; }

  void Render(float seconds) override;
  void CreateDeviceObjects(gfx::GraphicsDevice& device) override;
  void ReleaseDeviceObjects() override;
  void Reload() override;

 private:
  void CopyWindow();

  std::unique_ptr<WindowCopy> m_windowCopy;
  std::uint32_t m_window = 0;
  bool m_capturing = false;
  bool m_copyNow = false;  // first frame after an attach: no stale picture
};

}  // namespace belumira
