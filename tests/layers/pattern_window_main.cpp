// belumira_pattern_window: a window for the movie layer's scenarios. Shows
// the four-quadrant test pattern at a chosen client size, with a white bar
// moving along its bottom 16 rows so a live copy can be told from a still
// one, optionally asks the sender to attach it, and closes itself after
// SECONDS, or once the plug-in's pipe has gone (the effect stopped), so a
// scenario's Wine session does not wait for it.
//
//   belumira_pattern_window.exe WIDTHxHEIGHT SECONDS [SENDER.exe]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "pattern_window_win32.h"

namespace {

int g_barX = 0;

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    g_barX += 8;
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  }
  if (message == WM_PAINT) {
    const LRESULT r = patternwin::PatternProc(window, message, wParam, lParam);
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    const int x = client.right > 0 ? g_barX % client.right : 0;
    RECT bar{x, client.bottom - 16, x + 16, client.bottom};
    FillRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window, dc);
    return r;
  }
  return patternwin::PatternProc(window, message, wParam, lParam);
}

// Runs the sender with "attach HANDLE" and waits for it.
int RunSender(const wchar_t* sender, HWND window) {
  wchar_t line[1024];
  std::swprintf(line, 1024, L"\"%ls\" attach 0x%08X", sender, patternwin::Handle(window));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, 10000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int width = 0, height = 0, seconds = 0;
  if (argc < 3 || std::swscanf(argv[1], L"%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
      std::swscanf(argv[2], L"%d", &seconds) != 1) {
    std::fwprintf(stderr, L"usage: belumira_pattern_window WIDTHxHEIGHT SECONDS [SENDER.exe]\n");
    return 2;
  }
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"BelumiraMovingPattern";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Belumira pattern", WS_POPUP | WS_VISIBLE, 0, 0,
                                width, height, nullptr, nullptr, wc.hInstance, nullptr);
  if (window == nullptr) return 1;
  UpdateWindow(window);
  SetTimer(window, 1, 50, nullptr);
  std::wprintf(L"pattern window 0x%08X %dx%d\n", patternwin::Handle(window), width, height);
  std::fflush(stdout);
  if (argc > 3) {
    const int rc = RunSender(argv[3], window);
    std::wprintf(L"sender exit %d\n", rc);
    std::fflush(stdout);
    if (rc != 0) return 3;
  }
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  // The effect stopped when the pipe has been missing for a while: between
  // two clients the server has briefly no instance, and on a loaded machine
  // making the next one took longer than three checks 200 ms apart.
  constexpr DWORD kPipeGoneMs = 5000;
  DWORD missingSince = 0;
  bool missing = false;
  DWORD nextPipeCheck = GetTickCount();
  while (GetTickCount() < end && !(missing && GetTickCount() - missingSince >= kPipeGoneMs)) {
    if (argc > 3 && GetTickCount() >= nextPipeCheck) {
      const bool now = !WaitNamedPipeW(L"\\\\.\\pipe\\belumira", 1) && GetLastError() == ERROR_FILE_NOT_FOUND;
      if (now && !missing) missingSince = GetTickCount();
      missing = now;
      nextPipeCheck = GetTickCount() + 200;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(10);
  }
  DestroyWindow(window);
  return 0;
}
