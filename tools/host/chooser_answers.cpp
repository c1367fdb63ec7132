#include "tools/host/chooser_answers.h"

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <cstdio>

#include "tools/host/text_convert.h"

namespace belumira {

namespace {
// The one instance whose hook runs on the UI thread.
ChooserAnswers* g_answers = nullptr;

// Control ids of the system's dialogs (the same in Windows and Wine).
constexpr int kColorRed = 706, kColorGreen = 707, kColorBlue = 708;

bool IsDialogWindow(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return lstrcmpW(name, L"#32770") == 0 && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0;
}

BOOL CALLBACK FindTree(HWND child, LPARAM found) {
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (lstrcmpW(name, WC_TREEVIEWW) != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

bool KindOf(HWND dialog, ChooserAnswer::Kind& kind) {
  if (GetDlgItem(dialog, kColorRed) && GetDlgItem(dialog, kColorBlue)) {
    kind = ChooserAnswer::kColor;
  } else if (GetDlgItem(dialog, cmb1) && GetDlgItem(dialog, cmb3)) {
    kind = ChooserAnswer::kFont;
  } else if (HWND tree = nullptr; EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree)), tree != nullptr) {
    kind = ChooserAnswer::kFolder;
  } else if (GetDlgItem(dialog, cmb13) || GetDlgItem(dialog, edt1)) {
    kind = ChooserAnswer::kFile;
  } else {
    return false;
  }
  return true;
}

void Press(HWND dialog, int id) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id))); }

void Select(HWND dialog, int id, const std::wstring& text) {
  HWND box = GetDlgItem(dialog, id);
  SendMessageW(box, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}
}  // namespace

const char* ChooserKindName(ChooserAnswer::Kind kind) {
  switch (kind) {
    case ChooserAnswer::kColor:
      return "color";
    case ChooserAnswer::kFont:
      return "font";
    case ChooserAnswer::kFile:
      return "file";
    case ChooserAnswer::kFolder:
      return "folder";
  }
  return "?";
}

void ChooserAnswers::Queue(const ChooserAnswer& answer) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_queue.push_back(answer);
}

std::size_t ChooserAnswers::Waiting() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue.size();
}

std::vector<std::string> ChooserAnswers::TakeErrors() {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> errors;
  errors.swap(m_errors);
  return errors;
}

void ChooserAnswers::Error(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_errors.push_back(text);
}

void ChooserAnswers::Install(HWND helper) {
  g_answers = this;
  m_helper = helper;
  // A thread hook: the procedure may live in the program itself.
  m_hook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

void ChooserAnswers::Uninstall() {
  if (m_hook != nullptr) UnhookWindowsHookEx(m_hook);
  m_hook = nullptr;
  g_answers = nullptr;
}

LRESULT CALLBACK ChooserAnswers::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  ChooserAnswers* self = g_answers;
  if (self != nullptr && code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wParam);
    // A top-level dialog that is not a property sheet: one of the choosers.
    // It is answered once its own set-up is over, from the message loop.
    if (IsDialogWindow(window) && GetPropW(window, L"BelumiraChooserSeen") == nullptr &&
        SendMessageW(window, PSM_GETTABCONTROL, 0, 0) == 0) {
      SetPropW(window, L"BelumiraChooserSeen", reinterpret_cast<HANDLE>(1));
      PostMessageW(self->m_helper, kAnswerMessage, wParam, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ChooserAnswers::Answer(HWND chooser) {
  if (!IsWindow(chooser)) return;
  RemovePropW(chooser, L"BelumiraChooserSeen");
  ChooserAnswer::Kind found;
  if (!KindOf(chooser, found)) {
    Error("a dialog the harness does not know opened; cancelled");
    Press(chooser, IDCANCEL);
    return;
  }
  ChooserAnswer answer;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queue.empty()) {
      m_errors.push_back(std::string("a ") + ChooserKindName(found) + " chooser opened with no answer queued; cancelled");
      answer.cancel = true;
    } else if (m_queue.front().kind != found) {
      m_errors.push_back(std::string("a ") + ChooserKindName(found) + " chooser opened, the scenario expected " +
                         ChooserKindName(m_queue.front().kind) + "; cancelled");
      m_queue.pop_front();
      answer.cancel = true;
    } else {
      answer = m_queue.front();
      m_queue.pop_front();
    }
  }
  if (answer.cancel) {
    Press(chooser, IDCANCEL);
    return;
  }
  Fill(chooser, found, answer);
}

void ChooserAnswers::Fill(HWND chooser, ChooserAnswer::Kind found, const ChooserAnswer& answer) {
  switch (found) {
    case ChooserAnswer::kColor:
      // Typing into the red, green and blue fields, as a user would.
      SetDlgItemInt(chooser, kColorRed, (answer.rgb >> 16) & 0xFF, FALSE);
      SetDlgItemInt(chooser, kColorGreen, (answer.rgb >> 8) & 0xFF, FALSE);
      SetDlgItemInt(chooser, kColorBlue, answer.rgb & 0xFF, FALSE);
      break;
    case ChooserAnswer::kFont: {
      Select(chooser, cmb1, answer.text);
      const wchar_t* style = answer.bold ? (answer.italic ? L"Bold Italic" : L"Bold") : (answer.italic ? L"Italic" : L"Regular");
      Select(chooser, cmb2, style);
      SetDlgItemInt(chooser, cmb3, static_cast<UINT>(answer.points), FALSE);
      SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(cmb3, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(chooser, cmb3)));
      break;
    }
    case ChooserAnswer::kFile:
      SetDlgItemTextW(chooser, GetDlgItem(chooser, cmb13) ? cmb13 : edt1, answer.text.c_str());
      break;
    case ChooserAnswer::kFolder:
      SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(answer.text.c_str()));
      break;
  }
  Press(chooser, IDOK);
}

}  // namespace belumira
