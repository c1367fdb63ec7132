#include <windows.h>

#include <atomic>
#include <string>

#include "layers/layer_platform_win32.h"

namespace belumira {

namespace {

constexpr int kOkButton = 1;
constexpr wchar_t kClassName[] = L"BelumiraErrorBox";

BOOL CALLBACK CloseWindowOfThread(HWND window, LPARAM) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

HINSTANCE OurModule() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CloseWindowOfThread), &self);
  return self;
}

LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kOkButton) DestroyWindow(window);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_MOUSEACTIVATE:
      // A click works the button without taking the focus.
      return MA_NOACTIVATE;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A message box of our own: the system's one activates itself (under Wine it
// takes the foreground even when its activation is refused), and the window
// that gets the activation back when it closes need not be the one that had
// it, so with a box per broken picture the performer would lose the focus
// again and again. This one is shown without activation and never takes it.
void ShowWithoutActivation(const std::wstring& title, const std::wstring& text) {
  const HINSTANCE module = OurModule();
  WNDCLASSW wc{};
  wc.lpfnWndProc = BoxProc;
  wc.hInstance = module;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);  // fails harmlessly once registered
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_DLGMODALFRAME;
  RECT area{0, 0, 360, 110};
  AdjustWindowRectEx(&area, style, FALSE, exStyle);
  const int w = area.right - area.left, h = area.bottom - area.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  HWND box = CreateWindowExW(exStyle, kClassName, title.c_str(), style, x, y, w, h, nullptr, nullptr, module, nullptr);
  if (box == nullptr) return;
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HWND label = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 10, 20, 340, 40, box,
                               nullptr, module, nullptr);
  HWND ok = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 140, 70, 80, 26, box,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOkButton)), module, nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ShowWindow(box, SW_SHOWNOACTIVATE);
  MSG msg;
  while (IsWindow(box) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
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
    ShowWithoutActivation(Wide(title), Wide(text));
    m_thread = 0;
  }

  void CloseOpen() override {
    m_closing = true;
    // The box may be on its way up: keep closing for a little while.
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
