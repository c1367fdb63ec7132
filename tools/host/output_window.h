#pragma once
// The output window the host's device presents into.
#include <windows.h>

namespace belumira {

class OutputWindow {
 public:
  // A visible window whose client area is exactly width x height.
  OutputWindow(int width, int height);
  ~OutputWindow();
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  HWND Handle() const { return m_window; }
  // Handles pending window messages, as the host's message loop would.
  void PumpMessages();

 private:
  HWND m_window = nullptr;
};

}  // namespace belumira
