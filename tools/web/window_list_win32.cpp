/*
 * Lists top-level windows and turns one of them into a small in-memory BMP. Visible passes its
 * vector through EnumWindows to Collect, which keeps what Listed accepts. Thumbnail takes a handle
 * from the caller and applies Listed again, since the window may have closed or been hidden
 * meanwhile, then scales its pixels with GDI and puts the file headers in front.
 */
#include "tools/web/window_list_win32.h"

#include <windows.h>

#include <cstring>

#include "tools/web/utf8_win32.h"

namespace belumira {

namespace {

constexpr int kThumbWidth = 192;
constexpr int kThumbHeight = 108;

// What a person would call a window: shown, not owned by another, not a
// tool palette, and with a title.
bool Listed(HWND h) {
  if (!IsWindowVisible(h) || GetWindow(h, GW_OWNER) != nullptr) return false;
  if (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return false;
  return GetWindowTextLengthW(h) > 0;
}

BOOL CALLBACK Collect(HWND h, LPARAM param) {
  auto* list = reinterpret_cast<std::vector<WindowList::Window>*>(param);
  // A skipped window still returns TRUE, because FALSE would end the enumeration.
  if (!Listed(h)) return TRUE;
  wchar_t title[512];
  const int n = GetWindowTextW(h, title, 512);
  // Handles of top-level windows fit in 32 bits on 64-bit Windows too,
  // which is why the pipe carries them so.
  list->push_back({static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)), Utf8(title, n)});
  return TRUE;
}

// Deletes a GDI object when it goes out of scope.
struct GdiObject {
  HGDIOBJ h;
  ~GdiObject() {
    if (h != nullptr) DeleteObject(h);
  }
};

}  // namespace

std::vector<WindowList::Window> WindowListWin32::Visible() {
  std::vector<Window> list;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&list));
  return list;
}

bool WindowListWin32::Thumbnail(std::uint32_t handle, std::string& contentType, std::string& bytes) {
  HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
  if (!IsWindow(h) || !Listed(h)) return false;
  RECT r;
  if (!GetWindowRect(h, &r)) return false;
  const int w = r.right - r.left, hgt = r.bottom - r.top;
  if (w <= 0 || hgt <= 0) return false;
  // Fits the window in the box with its proportions kept: 1920x1080 gives 192x108, while 1000x1000
  // first gives height 192, so it becomes 108x108. A 4000x10 strip rounds to height 0 and is
  // raised to 1.
  int tw = kThumbWidth, th = kThumbWidth * hgt / w;
  if (th > kThumbHeight) th = kThumbHeight, tw = kThumbHeight * w / hgt;
  if (tw < 1) tw = 1;
  if (th < 1) th = 1;

  HDC window = GetWindowDC(h);
  if (window == nullptr) return false;
  HDC memory = CreateCompatibleDC(window);
  GdiObject bitmap{CreateCompatibleBitmap(window, tw, th)};
  bool ok = memory != nullptr && bitmap.h != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap.h);
    SetStretchBltMode(memory, HALFTONE);
    // HALFTONE needs the brush origin set again after the mode is chosen.
    SetBrushOrgEx(memory, 0, 0, nullptr);
    ok = StretchBlt(memory, 0, 0, tw, th, window, 0, 0, w, hgt, SRCCOPY) != FALSE;
    // GetDIBits requires the bitmap not to be selected into a DC, and its later deletion needs
    // that too.
    SelectObject(memory, old);
  }
  // BMP rows are padded to 4 bytes: width 109 takes 327, rounded up to 328.
  const int stride = (tw * 3 + 3) & ~3;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = tw;
  info.biHeight = th;  // bottom-up, as a BMP file stores it
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  std::string pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(th), '\0');
  if (ok)
    ok = GetDIBits(memory, static_cast<HBITMAP>(bitmap.h), 0, static_cast<UINT>(th), pixels.data(),
                   reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == th;
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(h, window);
  if (!ok) return false;

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
  info.biSizeImage = static_cast<DWORD>(pixels.size());
  // The outputs are written only after every step has succeeded, so a false return leaves them
  // untouched.
  bytes.assign(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes += pixels;
  contentType = "image/bmp";
  return true;
}

}  // namespace belumira
