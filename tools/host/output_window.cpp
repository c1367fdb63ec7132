/*
 * Creates a visible window of a given client size and handles its messages when asked. The
 * constructor registers the class, creates and shows the window, then pumps once; after that
 * messages are handled only when PumpMessages is called. Creation, pumping and destruction belong
 * on one thread, since Windows ties a window and its queue to the thread that made it.
 */
#include "tools/host/output_window.h"

#include "tools/host/host_error.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {
constexpr wchar_t kClassName[] = L"BelumiraOutputWindow";

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}
}  // namespace

OutputWindow::OutputWindow(int width, int height) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kClassName;
  // The class is never unregistered, so a second window finds it already there, which is fine.
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw HostError("RegisterClassExW failed: " + Win32ErrorText(GetLastError()));
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r{0, 0, width, height};
  // Grows the client rectangle by the frame. Left and top become negative, so the outer size is
  // right minus left, not right alone.
  AdjustWindowRect(&r, style, FALSE);
  m_window = CreateWindowExW(0, kClassName, L"Belumira host harness", style, 0, 0, r.right - r.left, r.bottom - r.top,
                             nullptr, nullptr, instance, nullptr);
  if (m_window == nullptr) throw HostError("CreateWindowExW failed: " + Win32ErrorText(GetLastError()));
  ShowWindow(m_window, SW_SHOWNOACTIVATE);
  PumpMessages();
}

OutputWindow::~OutputWindow() {
  if (m_window != nullptr) DestroyWindow(m_window);
}

void OutputWindow::PumpMessages() {
  MSG msg;
  // A null window handle takes messages for every window of this thread, and the loop returns as
  // soon as the queue is empty instead of waiting.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace belumira
