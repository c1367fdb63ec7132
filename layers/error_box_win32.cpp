#include <windows.h>

#include <atomic>

#include "layers/layer_platform_win32.h"

namespace belumira {

namespace {

BOOL CALLBACK CloseWindowOfThread(HWND window, LPARAM) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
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
    MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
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
