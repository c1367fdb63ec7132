// The picture loader's error box comes up and goes without taking the
// foreground from the performer's window, and its OK button closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "layers/layer_platform_win32.h"

using namespace belumira;

namespace {

LRESULT CALLBACK Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Empties this thread's message queue without blocking, then sleeps 10 ms. The performer window
// belongs to the test's thread, so the waits below have to keep its messages moving.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  Sleep(10);
}

// Bounds a wait on the box's thread; it measures nothing.
template <typename F>
bool Eventually(F condition) {
  // At most 500 rounds of at least 10 ms, about five seconds; the condition is asked once more at
  // the end, so a change during the last Pump still counts.
  for (int i = 0; i < 500 && !condition(); ++i) Pump();
  return condition();
}

HWND Performer() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Plain;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"belumira_performer";
  RegisterClassW(&wc);
  HWND performer = CreateWindowExW(0, wc.lpszClassName, L"performer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                   nullptr, nullptr, wc.hInstance, nullptr);
  SetForegroundWindow(performer);
  Eventually([&] { return GetForegroundWindow() == performer; });
  return performer;
}

TEST(ErrorBox, ComesUpAndGoesWithoutTakingTheForeground) {
  HWND performer = Performer();
  std::shared_ptr<ErrorBox> box = MakeWin32ErrorBox();
  // Show returns only when the box has closed, so it gets a thread of its own while this one
  // watches the foreground.
  std::thread shower([&] { box->Show("broken picture", "error"); });
  HWND shown = nullptr;
  ASSERT_TRUE(Eventually([&] {
    shown = FindWindowW(nullptr, L"broken picture");
    // A window can be found by its title before it is shown, so visibility is part of the wait.
    return shown != nullptr && IsWindowVisible(shown);
  }));
  for (int i = 0; i < 30; ++i) Pump();  // give activation every chance to happen
  EXPECT_EQ(GetForegroundWindow(), performer) << "box up";
  wchar_t caption[64] = {};
  GetWindowTextW(shown, caption, 64);
  EXPECT_STREQ(caption, L"broken picture");
  if (const char* shot = std::getenv("BELUMIRA_BOX_SHOT")) {
    // For a look at it: the screen under the box, as a bitmap file.
    RECT r;
    GetWindowRect(shown, &r);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    const int w = r.right - r.left, h = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // Bitmap rows end on a four-byte boundary: 101 pixels need 303 bytes and take 304.
    const DWORD stride = (w * 3 + 3) & ~3u;
    // The pixels start after the 14-byte file header and the 40-byte info header, 54 in all.
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(54 + stride * h), 0, 0, 54};
    info.bmiHeader.biHeight = -h;
    if (FILE* f = std::fopen(shot, "wb")) {
      std::fwrite(&file, sizeof file, 1, f);
      std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f);
      std::fwrite(bits, stride, h, f);
      std::fclose(f);
    }
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  // Must come before the join, as it is what lets Show return.
  box->CloseOpen();
  shower.join();
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(GetForegroundWindow(), performer) << "box gone";
  DestroyWindow(performer);
}

TEST(ErrorBox, ItsOkButtonClosesIt) {
  std::shared_ptr<ErrorBox> box = MakeWin32ErrorBox();
  // Written on the box's thread and read on this one, hence atomic.
  std::atomic<bool> returned{false};
  std::thread shower([&] {
    box->Show("another picture", "error");
    returned = true;
  });
  HWND shown = nullptr;
  ASSERT_TRUE(Eventually([&] {
    shown = FindWindowW(nullptr, L"another picture");
    return shown != nullptr && IsWindowVisible(shown);
  }));
  HWND ok = FindWindowExW(shown, nullptr, L"BUTTON", L"OK");
  ASSERT_NE(ok, nullptr);
  // Nothing in this test calls CloseOpen, so the click is what has to end Show; it is posted, and
  // the box's own thread handles it.
  PostMessageW(ok, BM_CLICK, 0, 0);
  EXPECT_TRUE(Eventually([&] { return returned.load(); }));
  shower.join();
}

}  // namespace
