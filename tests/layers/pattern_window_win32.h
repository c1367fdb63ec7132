#pragma once
// A visible top-level test window painted in four known quadrants, for the
// window-copy tests under Wine.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace patternwin {

// Top left, top right, bottom left, bottom right. Bottom right is one step of
// green off pure green, the key colour of the tests.
constexpr COLORREF kQuadrants[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 254, 0)};

inline LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right, h = client.bottom;
    const RECT parts[4] = {{0, 0, w / 2, h / 2}, {w / 2, 0, w, h / 2}, {0, h / 2, w / 2, h}, {w / 2, h / 2, w, h}};
    for (int i = 0; i < 4; ++i) {
      HBRUSH brush = CreateSolidBrush(kQuadrants[i]);
      FillRect(dc, &parts[i], brush);
      DeleteObject(brush);
    }
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A popup has no frame: its client area is its whole size.
inline HWND MakePatternWindow(int clientWidth, int clientHeight) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PatternProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BelumiraPatternWindow";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    registered = RegisterClassW(&wc) != 0;
  }
  HWND window = CreateWindowExW(WS_EX_TOPMOST, L"BelumiraPatternWindow", L"pattern", WS_POPUP | WS_VISIBLE, 0, 0,
                                clientWidth, clientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  UpdateWindow(window);
  for (int i = 0; i < 20; ++i) {
    PumpMessages();
    Sleep(10);
  }
  return window;
}

inline std::uint32_t Handle(HWND window) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
}

// 0x00RRGGBB.
inline std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Every byte of a and b within `tolerance`.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

}  // namespace patternwin
