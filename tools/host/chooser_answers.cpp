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
  } else if (HWND tree = nullptr;
             EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree)), tree != nullptr) {
    kind = ChooserAnswer::kFolder;
  } else if (GetDlgItem(dialog, cmb13) || GetDlgItem(dialog, edt1)) {
    kind = ChooserAnswer::kFile;
  } else {
    return false;
  }
  return true;
}

// What a user does in the folder browser: opens the tree level by level and
// clicks the folder. Wine's browser does not follow a selection it is sent
// into folders it has not listed yet, so the tree is walked by the items'
// names, from the desktop (the tree's root) down. False when the path is not
// under the desktop folder or a level is not found.
bool SelectInTree(HWND dialog, const std::wstring& path) {
  HWND tree = nullptr;
  EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree));
  wchar_t desktop[MAX_PATH] = {};
  if (tree == nullptr ||
      SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop) != S_OK)
    return false;
  const std::wstring prefix = std::wstring(desktop) + L"\\";
  if (path.size() <= prefix.size() || _wcsnicmp(path.c_str(), prefix.c_str(), prefix.size()) != 0) return false;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  std::wstring rest = path.substr(prefix.size());
  while (item != nullptr && !rest.empty()) {
    const std::size_t cut = rest.find(L'\\');
    const std::wstring name = rest.substr(0, cut);
    rest = cut == std::wstring::npos ? std::wstring() : rest.substr(cut + 1);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    auto child =
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    for (; child != nullptr; child = reinterpret_cast<HTREEITEM>(
                                 SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)))) {
      wchar_t text[MAX_PATH] = {};
      TVITEMW tv{};
      tv.mask = TVIF_TEXT;
      tv.hItem = child;
      tv.pszText = text;
      tv.cchTextMax = MAX_PATH;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      if (_wcsicmp(text, name.c_str()) == 0) break;
    }
    item = child;
  }
  if (item == nullptr) return false;
  return SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

void Press(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Selects the entry that reads exactly `text` (CB_SELECTSTRING would take
// the first one that merely begins with it). False when there is none.
bool Select(HWND dialog, int id, const std::wstring& text) {
  HWND box = GetDlgItem(dialog, id);
  const LRESULT index =
      SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (index == CB_ERR) return false;
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
  return true;
}

// "N entries: first, second, ..." of a combo box, for a failure message.
std::string Describe(HWND dialog, int id) {
  HWND box = GetDlgItem(dialog, id);
  const LRESULT count = SendMessageW(box, CB_GETCOUNT, 0, 0);
  std::string text = std::to_string(count) + " entries";
  for (LRESULT i = 0; i < count && i < 12; ++i) {
    wchar_t item[LF_FACESIZE + 8] = {};
    if (SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= static_cast<LRESULT>(LF_FACESIZE + 8))
      continue;
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    text += (i == 0 ? ": " : ", ") + Narrow(item);
  }
  return text;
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
  if (answer.hold) m_held = nullptr;
  m_queue.push_back(answer);
}

std::size_t ChooserAnswers::Waiting() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queue.size();
}

HWND ChooserAnswers::Held() const {
  HWND held = m_held.load();
  return held != nullptr && IsWindow(held) ? held : nullptr;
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
      m_errors.push_back(std::string("a ") + ChooserKindName(found) +
                         " chooser opened with no answer queued; cancelled");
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
  if (answer.hold) {
    m_held = chooser;
    return;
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
      // A face the chooser does not list would be answered with whatever
      // face it falls back to, and the scenario would check a substitute.
      if (!Select(chooser, cmb1, answer.text)) {
        Error("the font chooser lists no face \"" + Narrow(answer.text) + "\" among its " + Describe(chooser, cmb1) +
              " (Wine's own faces come with the fonts-wine package); cancelled");
        Press(chooser, IDCANCEL);
        return;
      }
      const wchar_t* style =
          answer.bold ? (answer.italic ? L"Bold Italic" : L"Bold") : (answer.italic ? L"Italic" : L"Regular");
      if (!Select(chooser, cmb2, style)) {
        Error("the font chooser lists no style \"" + Narrow(style) + "\" for \"" + Narrow(answer.text) +
              "\"; cancelled");
        Press(chooser, IDCANCEL);
        return;
      }
      SetDlgItemInt(chooser, cmb3, static_cast<UINT>(answer.points), FALSE);
      SendMessageW(chooser, WM_COMMAND, MAKEWPARAM(cmb3, CBN_EDITCHANGE),
                   reinterpret_cast<LPARAM>(GetDlgItem(chooser, cmb3)));
      break;
    }
    case ChooserAnswer::kFile:
      SetDlgItemTextW(chooser, GetDlgItem(chooser, cmb13) ? cmb13 : edt1, answer.text.c_str());
      break;
    case ChooserAnswer::kFolder:
      if (!SelectInTree(chooser, answer.text))
        SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(answer.text.c_str()));
      break;
  }
  Press(chooser, IDOK);
}

}  // namespace belumira
