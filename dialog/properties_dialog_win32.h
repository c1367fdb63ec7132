#pragma once
// The settings window: a modeless property sheet with six pages, made
// hidden, white on black, without OK, Cancel or Apply. The object's message
// handler takes the sheet window's messages once the sheet is initialised.
//
// Threads: built, created and served on the thread that asked for the
// settings window. DestroyWindow and SetLoopLastEnabled may come from any
// thread; they hand their window work to the sheet's thread. The gate
// belongs to the sheet's thread; the handlers-done event is set there and
// waited for by a destroy from another thread, which may also set the
// self-deleting flag when it gives up.
#include <windows.h>
#include <prsht.h>

#include <atomic>
#include <memory>
#include <vector>

#include "base/win_handle.h"
#include "dialog/page_handler_gate.h"
#include "dialog/pages_win32.h"
#include "dialog/settings_dialog.h"

namespace belumira {

class PropertiesDialog final : public SettingsDialog {
 public:
  // Sent to the sheet: destroy yourself, on your own thread. Answers
  // kDestroyed, or kHandlerRunning while a page's handler is inside a
  // chooser (asked to close); posted with wParam 1 once this object owns
  // itself, to go and delete itself.
  static constexpr UINT kDestroyRequest = WM_APP + 0x30;
  static constexpr LRESULT kDestroyed = 1;
  static constexpr LRESULT kHandlerRunning = 2;

  PropertiesDialog(HINSTANCE instance, const DialogObjects& objects);
  ~PropertiesDialog() override;

  void* Create() override;
  bool HasWindow() const override { return m_window.load() != nullptr; }
  Destroy DestroyWindow() override;
  void SetLoopLastEnabled(bool enabled) override { m_text.PostLoopLast(enabled); }

  HWND Window() const { return m_window.load(); }
  PropertiesPage_Text& TextPage() { return m_text; }

 private:
  // The sheet window's messages, once attached.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static int CALLBACK SheetCallback(HWND window, UINT message, LPARAM lParam);
  void Attach(HWND window);
  void FreePageHandles();
  // The sheet's thread: destroy now, or ask the open choosers to close.
  LRESULT OnDestroyRequest(HWND window, bool deleteAfter);
  void OnHandlersDone();
  Destroy DestroyFromOtherThread(HWND window);

  std::atomic<HWND> m_window{nullptr};
  PROPSHEETHEADERW m_header{};
  std::vector<HPROPSHEETPAGE> m_pageHandles;
  WNDPROC m_sheetProc = nullptr;  // the system's procedure of the sheet window
  struct CommonControls {
    CommonControls();
  } m_commonControls;
  WinHandle m_handlersDone;                        // auto-reset: the last handler has returned after Close
  std::atomic<bool> m_deleteWhenDestroyed{false};  // the caller has let go of this object
  PageHandlerGate m_gate{[this] { OnHandlersDone(); }};
  // Member order: the pages are destroyed in reverse.
  PropertiesPage_Box m_box;
  PropertiesPage_Text m_text;
  PropertiesPage_Background m_background;
  PropertiesPage_Capture m_capture;
  PropertiesPage_Template m_template;
  PropertiesPage_Movie m_movie;
};

// The platform's factory: the plug-in library's instance holds the templates.
std::unique_ptr<SettingsDialog> MakeWin32SettingsDialog(HINSTANCE instance, const DialogObjects& objects);

}  // namespace belumira
