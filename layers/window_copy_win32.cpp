// GDI/GDI+ backend of the movie layer's window copy.
//
// The copy always lands in one of two 32-bit DIB sections of the output's
// size that we own, never in a Direct3D surface's DC: IDirect3DSurface9::GetDC
// is only valid on formats without alpha, GDI leaves the fourth byte
// undefined, and the copy runs on a worker thread that must not touch the
// device. The caller turns these pixels into texels with a defined alpha.
// A window of another size is scaled by one StretchBlt straight into the
// output-sized DIB: a desktop-sized window costs what an output-sized one
// does, where a copy at the window's size and a scaling after it grew with
// the window.
#include <windows.h>
// WIN32_LEAN_AND_MEAN leaves out objidl.h, which gdiplus.h needs (PROPID).
#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <utility>

#include "base/log.h"
#include "layers/window_copy.h"

namespace belumira {

namespace {

// GetDC of a window, released with ReleaseDC on the same window.
class WindowDC {
 public:
  WindowDC() = default;
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() { Reset(); }
  bool Acquire(HWND window) {
    Reset();
    m_dc = GetDC(window);
    if (m_dc != nullptr) m_window = window;
    return m_dc != nullptr;
  }
  void Reset() {
    if (m_dc != nullptr) ReleaseDC(m_window, m_dc);
    m_dc = nullptr;
    m_window = nullptr;
  }
  HDC Get() const { return m_dc; }
  void Swap(WindowDC& other) {
    std::swap(m_window, other.m_window);
    std::swap(m_dc, other.m_dc);
  }

 private:
  HWND m_window = nullptr;
  HDC m_dc = nullptr;
};

// A DIB section selected into its own memory DC for as long as both live;
// the previous bitmap is selected back before either is deleted.
class DibSection {
 public:
  DibSection() = default;
  DibSection(const DibSection&) = delete;
  DibSection& operator=(const DibSection&) = delete;
  ~DibSection() { Reset(); }

  // bitCount 24 or 32; topDown picks the row order.
  bool Create(HDC compatible, int width, int height, WORD bitCount, bool topDown) {
    Reset();
    m_dc = CreateCompatibleDC(compatible);
    if (m_dc == nullptr) return false;
    SetMapMode(m_dc, MM_TEXT);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = topDown ? -height : height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (m_bitmap == nullptr || bits == nullptr) {
      Reset();
      return false;
    }
    m_previous = SelectObject(m_dc, m_bitmap);
    m_bits = static_cast<std::uint8_t*>(bits);
    m_width = width;
    m_height = height;
    m_stride = static_cast<std::size_t>((width * bitCount / 8 + 3) & ~3);
    return true;
  }
  void Reset() {
    if (m_dc != nullptr && m_previous != nullptr) SelectObject(m_dc, m_previous);
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
    if (m_dc != nullptr) DeleteDC(m_dc);
    m_dc = nullptr;
    m_bitmap = nullptr;
    m_previous = nullptr;
    m_bits = nullptr;
  }
  HDC Dc() const { return m_dc; }
  std::uint8_t* Bits() const { return m_bits; }
  std::size_t Stride() const { return m_stride; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  void Swap(DibSection& other) {
    std::swap(m_dc, other.m_dc);
    std::swap(m_bitmap, other.m_bitmap);
    std::swap(m_previous, other.m_previous);
    std::swap(m_bits, other.m_bits);
    std::swap(m_stride, other.m_stride);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
  }

 private:
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previous = nullptr;
  std::uint8_t* m_bits = nullptr;
  std::size_t m_stride = 0;
  int m_width = 0;
  int m_height = 0;
};

class Win32WindowCopy : public WindowCopy {
 public:
  ~Win32WindowCopy() override {
    Detach();
    StopGraphics();
  }

  bool StartGraphics() override {
    if (m_gdiplusToken != 0) return true;
    Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback
    ULONG_PTR token = 0;
    const Gdiplus::Status status = Gdiplus::GdiplusStartup(&token, &input, nullptr);
    if (status != Gdiplus::Ok) {
      LOG_LINE_HEX("GdiplusStartup failed", status);
      return false;
    }
    m_gdiplusToken = token;
    return true;
  }

  void StopGraphics() override {
    if (m_gdiplusToken == 0) return;
    Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_gdiplusToken = 0;
  }

  bool Attach(std::uint32_t windowValue, std::uint32_t targetWidth, std::uint32_t targetHeight) override {
    // The value comes over the pipe: it may name nothing, or a window that
    // closes at any moment after this check.
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(windowValue));
    if (windowValue == 0 || !IsWindow(window)) {
      LOG_LINE_HEX("AttachWindow: not a window", windowValue);
      return false;
    }
    RECT client{};
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0 || targetWidth == 0 ||
        targetHeight == 0) {
      LOG_LINE_HEX("AttachWindow: window has no client area", windowValue);
      return false;
    }
    WindowDC windowDC;
    DibSection targets[kSlots];
    bool made = windowDC.Acquire(window);
    for (DibSection& t : targets)
      made = made && t.Create(windowDC.Get(), static_cast<int>(targetWidth), static_cast<int>(targetHeight), 32, true);
    if (!made) {
      LOG_LINE_HEX("AttachWindow: GDI set-up failed", windowValue);
      return false;
    }
    for (DibSection& t : targets) {
      // Averages the source pixels each target pixel covers (brush origin
      // reset after the mode, as GDI asks); COLORONCOLOR would drop them.
      SetStretchBltMode(t.Dc(), HALFTONE);
      SetBrushOrgEx(t.Dc(), 0, 0, nullptr);
    }

    Detach();
    m_window = window;
    m_windowDC.Swap(windowDC);
    for (int i = 0; i < kSlots; ++i) m_target[i].Swap(targets[i]);
    m_clientWidth = client.right;
    m_clientHeight = client.bottom;
    m_failing = false;
    return true;
  }

  void Detach() override {
    for (DibSection& t : m_target) t.Reset();
    m_windowDC.Reset();
    m_window = nullptr;
  }

  CopyResult Copy(int slot, WindowPixels& out) override {
    if (m_window == nullptr || slot < 0 || slot >= kSlots) return CopyResult::WindowGone;
    if (!IsWindow(m_window)) {
      LOG_LINE("Movie window is gone");
      return CopyResult::WindowGone;
    }
    DibSection& target = m_target[slot];
    const bool copied = CopyInto(target);
    if (!copied) {
      // Logged once per run of failures: a minimised or hung window would
      // otherwise fill the log at 60 lines a second.
      if (!m_failing) LOG_LINE("Movie window copy failed");
      m_failing = true;
      return CopyResult::Failed;
    }
    m_failing = false;
    out.data = target.Bits();
    out.pitch = target.Stride();
    out.width = static_cast<std::uint32_t>(target.Width());
    out.height = static_cast<std::uint32_t>(target.Height());
    return CopyResult::Copied;
  }

 private:
  bool CopyInto(DibSection& target) {
    const bool direct = m_clientWidth == target.Width() && m_clientHeight == target.Height();
    const BOOL ok = direct ? BitBlt(target.Dc(), 0, 0, target.Width(), target.Height(), m_windowDC.Get(), 0, 0, SRCCOPY)
                           : StretchBlt(target.Dc(), 0, 0, target.Width(), target.Height(), m_windowDC.Get(), 0, 0,
                                        m_clientWidth, m_clientHeight, SRCCOPY);
    GdiFlush();  // GDI batches; the bits are read by the CPU next
    return ok != FALSE;
  }

  ULONG_PTR m_gdiplusToken = 0;
  HWND m_window = nullptr;
  WindowDC m_windowDC;
  DibSection m_target[kSlots];                // output size, 32-bit, top-down
  int m_clientWidth = 0, m_clientHeight = 0;  // at the attach
  bool m_failing = false;
};

}  // namespace

std::unique_ptr<WindowCopy> MakeWin32WindowCopy() { return std::make_unique<Win32WindowCopy>(); }

}  // namespace belumira
