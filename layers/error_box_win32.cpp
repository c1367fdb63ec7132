#include <windows.h>

#include <atomic>

#include "layers/layer_platform_win32.h"

namespace belumira {

namespace {

BOOL CALLBACK CloseWindowOfThread(HWND window, LPARAM) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// A message box activates itself when it comes up, and the window that gets
// the activation back when it closes need not be the one that had it: with
// a box per broken picture the performer loses the focus again and again.
// The box of this thread is activated only when the user clicks it.
LRESULT CALLBACK NoActivation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    // The box's own window (not its buttons): shown without activation.
    const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
    if (create->lpcs != nullptr && (create->lpcs->style & WS_CHILD) == 0) {
      const HWND window = reinterpret_cast<HWND>(wParam);
      SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    }
  }
  if (code == HCBT_ACTIVATE && (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0) return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class Win32ErrorBox final : public ErrorBox {
 public:
  void Show(const std::string& title, const std::string& text) override {
    // Thread first, then the flag (CloseOpen does the reverse), so either we
    // see the close or CloseOpen sees our thread.
    m_thread = GetCurrentThreadId();
    if (m_closing) {
      m_thread = 0;
      return;
    }
    // No owner window: the host's windows stay usable while it is up.
    HHOOK hook = SetWindowsHookExW(WH_CBT, NoActivation, nullptr, GetCurrentThreadId());
    MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    m_thread = 0;
  }

  void CloseOpen() override {
    m_closing = true;
    // The box may be on its way up: keep closing for a little while. An OK
    // box takes WM_CLOSE like its button.
    for (int i = 0; i < 200; ++i) {
      const DWORD thread = m_thread;
      if (thread == 0) return;
      EnumThreadWindows(thread, CloseWindowOfThread, 0);
      Sleep(10);
    }
  }

 private:
  std::atomic<bool> m_closing{false};
  std::atomic<DWORD> m_thread{0};
};

}  // namespace

std::shared_ptr<ErrorBox> MakeWin32ErrorBox() { return std::make_shared<Win32ErrorBox>(); }

}  // namespace belumira
