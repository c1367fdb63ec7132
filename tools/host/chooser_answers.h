#pragma once
// The system's choosers (colour, font, open-file, folder) that a page opens
// on the UI thread, answered by the scenario: a thread hook on the UI thread
// sees each chooser activate, and the answer queued by the scenario fills it
// in and presses OK (or Cancel), as a user would.
//
// Threads: Queue, Waiting, Held and TakeErrors on the main thread; the hook and
// Answer on the UI thread. One lock guards the queue and the errors.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace belumira {

struct ChooserAnswer {
  enum Kind { kColor, kFont, kFile, kFolder };
  Kind kind = kColor;
  bool cancel = false;
  bool hold = false;      // left open, unanswered, as by a user who has not decided yet
  std::uint32_t rgb = 0;  // 0x00RRGGBB as written in scenarios
  std::wstring text;      // font face, file or folder path
  int points = 0;
  bool bold = false;
  bool italic = false;
};

const char* ChooserKindName(ChooserAnswer::Kind kind);

class ChooserAnswers {
 public:
  // Message the hook posts to the helper window: answer this chooser.
  static constexpr UINT kAnswerMessage = WM_APP + 0x51;

  void Queue(const ChooserAnswer& answer);
  std::size_t Waiting() const;
  // The chooser a hold answer left open, while it exists (null otherwise).
  HWND Held() const;
  // Choosers that opened unexpected or could not be filled in.
  std::vector<std::string> TakeErrors();

  // UI thread: watch this thread's windows; `helper` receives the posts.
  void Install(HWND helper);
  void Uninstall();
  void Answer(HWND chooser);

 private:
  static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
  void Fill(HWND chooser, ChooserAnswer::Kind found, const ChooserAnswer& answer);
  void Error(const std::string& text);

  mutable std::mutex m_lock;
  std::deque<ChooserAnswer> m_queue;
  std::vector<std::string> m_errors;
  HHOOK m_hook = nullptr;
  HWND m_helper = nullptr;
  std::atomic<HWND> m_held{nullptr};
};

}  // namespace belumira
