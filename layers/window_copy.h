#pragma once
// The window system's side of the movie layer (GDI and GDI+), shaped after the
// calls it makes: attach to a window named by its 32-bit handle value, copy
// its client area at the output's size into one of two buffers, start and
// stop GDI+. The Win32 backend is window_copy_win32.cpp; tests use a fake.
//
// Threads: Attach and Detach never run while a Copy does (the worker sees to
// it); Copy runs on the movie layer's worker thread, the rest on the drawing
// thread.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace belumira {

// A copied picture: 32-bit pixels, blue, green, red and an undefined fourth
// byte, top row first, valid until the next Copy into the same slot, or an
// Attach or Detach.
struct WindowPixels {
  const std::uint8_t* data = nullptr;
  std::size_t pitch = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

enum class CopyResult { Copied, Failed, WindowGone };

class WindowCopy {
 public:
  virtual ~WindowCopy() = default;

  // GdiplusStartup / GdiplusShutdown for this frame; Stop without a Start
  // does nothing.
  virtual bool StartGraphics() = 0;
  virtual void StopGraphics() = 0;

  // False when the value names no window or its copy cannot be set up;
  // then nothing changes (a window attached earlier stays attached).
  // Otherwise drops the earlier window and copies this one from now on, at
  // targetWidth x targetHeight.
  virtual bool Attach(std::uint32_t window, std::uint32_t targetWidth, std::uint32_t targetHeight) = 0;
  virtual void Detach() = 0;

  static constexpr int kSlots = 2;
  // Copies the client area into buffer `slot` (0 or 1) of the target's size,
  // in one step whatever the window's size: directly when it has the
  // target's size, else scaled on the way, so the cost follows the target.
  // WindowGone when nothing is attached or the window has been destroyed;
  // Failed when this one copy did not work.
  virtual CopyResult Copy(int slot, WindowPixels& out) = 0;
};

// The GDI/GDI+ backend; Windows builds only.
std::unique_ptr<WindowCopy> MakeWin32WindowCopy();

}  // namespace belumira
