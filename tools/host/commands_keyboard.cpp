// The settings window from the keyboard and the mouse, as a user at the
// host drives it: real input through SendInput into the window that has the
// focus, served by the UI thread's own loop (PSM_ISDIALOGMESSAGE, then
// TranslateMessage and DispatchMessage). A window that stops answering while
// it serves the input makes the command run past its time limit.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cctype>
#include <string>
#include <vector>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {

HWND Sheet(Session& s) {
  if (s.m_sheet == nullptr || !IsWindow(s.m_sheet)) throw HostError("no settings window (run settings-window first)");
  return s.m_sheet;
}

struct KeyName {
  const char* name;
  WORD vk;
};
constexpr KeyName kKeys[] = {
    {"tab", VK_TAB},   {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"space", VK_SPACE},
    {"pgdn", VK_NEXT}, {"pgup", VK_PRIOR},   {"left", VK_LEFT},     {"right", VK_RIGHT},
    {"up", VK_UP},     {"down", VK_DOWN},    {"home", VK_HOME},     {"end", VK_END},
    {"f4", VK_F4},     {"back", VK_BACK},    {"delete", VK_DELETE}, {"minus", VK_OEM_MINUS},
};

WORD VirtualKey(const std::string& name) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
  for (const KeyName& key : kKeys)
    if (name == key.name) return key.vk;
  throw HostError("unknown key '" + name + "'");
}

void AddKey(std::vector<INPUT>& inputs, WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  inputs.push_back(input);
}

// "ctrl+shift+tab": the modifiers held while the key goes down and up.
void AddChord(std::vector<INPUT>& inputs, const std::string& chord) {
  std::vector<WORD> held;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = chord.find('+', start);
    const std::string part = chord.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      const WORD vk = VirtualKey(part);
      for (WORD m : held) AddKey(inputs, m, false);
      AddKey(inputs, vk, false);
      AddKey(inputs, vk, true);
      for (auto m = held.rbegin(); m != held.rend(); ++m) AddKey(inputs, *m, true);
      return;
    }
    if (part == "ctrl") {
      held.push_back(VK_CONTROL);
    } else if (part == "shift") {
      held.push_back(VK_SHIFT);
    } else if (part == "alt") {
      held.push_back(VK_MENU);
    } else {
      throw HostError("unknown modifier '" + part + "' (ctrl, shift, alt)");
    }
    start = plus + 1;
  }
}

// The key message a keyboard INPUT becomes in the UI thread's queue.
bool IsMessageOf(const MSG& msg, const INPUT& input) {
  if (input.type != INPUT_KEYBOARD) return false;
  const bool up = (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0;
  const bool kind = up ? (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
                       : (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
  return kind && msg.wParam == input.ki.wVk;
}

// On the UI thread: every message queued now, through the sheet's own
// dialog handling as the host's loop does; `seen` looks at each first.
// True when there was any.
template <typename Seen>
bool ServeQueued(HWND sheet, Seen&& seen) {
  MSG msg;
  bool any = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    seen(msg);
    if (IsWindow(sheet) && SendMessageW(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return any;
}

// On the UI thread: the event just sent and whatever it leads to, through
// the host's own path. Waits until the event itself has come (on a busy
// machine it can take far longer than any fixed pause), then until nothing
// more arrives for a few short waits in a row; an event that never comes
// (another window has the keyboard) is given up after a few seconds, and
// the check after the command says what happened.
void ServeQueuedInput(HWND sheet, const INPUT& sent) {
  const DWORD start = GetTickCount();
  bool arrived = sent.type != INPUT_KEYBOARD;
  int quietRounds = 0;
  while ((!arrived || quietRounds < 5) && GetTickCount() - start < 5000) {
    const bool any = ServeQueued(sheet, [&](const MSG& msg) { arrived = arrived || IsMessageOf(msg, sent); });
    quietRounds = any ? 0 : quietRounds + 1;
    if (!any) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

void SendInputs(Session& s, std::vector<INPUT>& inputs) {
  HWND sheet = Sheet(s);
  if (!IsWindowVisible(sheet)) throw HostError("the settings window is not shown (show-settings)");
  std::string error;
  s.Ui().Run([&] {
    // The sheet is the window the user works in. Under Wine the switch is
    // the X server's to make and comes later: a key sent before it goes to
    // the window that had the keyboard, and a modifier lost that way turns
    // ctrl+tab into tab. A focus change the X server reports late (the
    // window hidden and shown again) can also take the keyboard away
    // between two events of one chord. So each event waits until the sheet
    // has the keyboard, as a user would click the window again.
    const auto sheetHasKeyboard = [&] {
      if (GetForegroundWindow() != sheet) SetForegroundWindow(sheet);
      const DWORD start = GetTickCount();
      while (GetForegroundWindow() != sheet && GetTickCount() - start < 5000) {
        ServeQueued(sheet, [](const MSG&) {});
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      }
      return GetForegroundWindow() == sheet;
    };
    for (INPUT& input : inputs) {
      if (!sheetHasKeyboard()) {
        error = "the settings window did not get the keyboard within 5 s";
        return;
      }
      if (SendInput(1, &input, sizeof input) != 1) {
        error = "SendInput failed";
        return;
      }
      // One event at a time, served before the next, as a typist's pace.
      ServeQueuedInput(sheet, input);
    }
  });
  if (!error.empty()) throw HostError(error);
}

// keys CHORD...: e.g. "keys ctrl+tab tab s alt+l".
void Keys(Session& s, const CommandArgs& args) {
  std::vector<INPUT> inputs;
  for (const std::string& chord : args.All()) AddChord(inputs, chord);
  SendInputs(s, inputs);
  Say("  typed %zu keys\n", args.Count());
}

// type-keys TEXT: each character as the keys that make it.
void TypeKeys(Session& s, const CommandArgs& args) {
  std::vector<INPUT> inputs;
  for (char c : args.Str(0)) {
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    if (scan == -1) throw HostError(std::string("no key makes '") + c + "'");
    const bool shift = (scan & 0x100) != 0;
    if (shift) AddKey(inputs, VK_SHIFT, false);
    AddKey(inputs, LOBYTE(scan), false);
    AddKey(inputs, LOBYTE(scan), true);
    if (shift) AddKey(inputs, VK_SHIFT, true);
  }
  SendInputs(s, inputs);
  Say("  typed \"%s\"\n", args.Str(0).c_str());
}

// mouse-click ID [X Y]: a left click on a control of the current page, at
// its centre or at X, Y pixels from its top-left corner.
void MouseClick(Session& s, const CommandArgs& args) {
  HWND page = reinterpret_cast<HWND>(SendMessageW(Sheet(s), PSM_GETCURRENTPAGEHWND, 0, 0));
  if (page == nullptr) throw HostError("the settings window has no current page");
  const long id = args.Int(0);
  HWND control = GetDlgItem(page, static_cast<int>(id));
  if (control == nullptr) throw HostError("the current page has no control " + args.Str(0));
  RECT r{};
  GetWindowRect(control, &r);
  const int x = args.Count() >= 3 ? r.left + static_cast<int>(args.Int(1)) : (r.left + r.right) / 2;
  const int y = args.Count() >= 3 ? r.top + static_cast<int>(args.Int(2)) : (r.top + r.bottom) / 2;
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  std::vector<INPUT> inputs(3);
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((x * 65535LL + screenW / 2) / (screenW - 1));
    input.mi.dy = static_cast<LONG>((y * 65535LL + screenH / 2) / (screenH - 1));
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInputs(s, inputs);
  Say("  clicked at %d,%d\n", x, y);
}

// focus ID: the control gets the keyboard focus, as a click on it would
// give it (without the click).
void Focus(Session& s, const CommandArgs& args) {
  HWND sheet = Sheet(s);
  HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  if (page == nullptr) throw HostError("the settings window has no current page");
  HWND control = GetDlgItem(page, static_cast<int>(args.Int(0)));
  if (control == nullptr) throw HostError("the current page has no control " + args.Str(0));
  s.Ui().Run([&] {
    if (GetForegroundWindow() != sheet) SetForegroundWindow(sheet);
    SetFocus(control);
  });
}

// close-box: what the caption's close box sends when clicked.
void CloseBox(Session& s, const CommandArgs&) {
  HWND sheet = Sheet(s);
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(sheet, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_NORMAL, 5000, &answer) == 0)
    throw HostError("the settings window did not answer its close box within 5 s");
}

// expect-focus ID|none [hidden]: the control that has the keyboard focus,
// by id, and that it is on the current page (or, with "hidden", on another).
void ExpectFocus(Session& s, const CommandArgs& args) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(s.Ui().Id(), &info)) throw HostError("GetGUIThreadInfo failed");
  HWND page = reinterpret_cast<HWND>(SendMessageW(Sheet(s), PSM_GETCURRENTPAGEHWND, 0, 0));
  HWND focus = info.hwndFocus;
  const int id = focus != nullptr ? GetDlgCtrlID(focus) : 0;
  const bool onPage = focus != nullptr && page != nullptr && GetParent(focus) == page;
  const bool visible = focus != nullptr && IsWindowVisible(focus);
  wchar_t className[32] = {};
  if (focus != nullptr) GetClassNameW(focus, className, 32);
  Say("  focus: control %d (%s) %s, %s\n", id, Narrow(className).c_str(),
      onPage ? "on the current page" : "not on the current page", visible ? "visible" : "hidden");
  if (args.Str(0) == "none") {
    if (focus != nullptr) throw HostError("a control has the focus");
    return;
  }
  if (focus == nullptr) throw HostError("nothing has the focus");
  if (id != args.Int(0)) throw HostError("the focus is on control " + std::to_string(id));
  const bool wantHidden = args.Count() > 1 && args.Str(1) == "hidden";
  if (wantHidden == onPage)
    throw HostError(onPage ? "the focus is on the current page" : "the focus is not on the current page");
}

// expect-settings-live shown|hidden: the sheet still answers as an
// unfinished one (a current page) and is shown or hidden.
void ExpectSettingsLive(Session& s, const CommandArgs& args) {
  HWND sheet = Sheet(s);
  DWORD_PTR page = 0;
  if (SendMessageTimeoutW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_NORMAL, 5000, &page) == 0)
    throw HostError("the settings window did not answer within 5 s");
  const bool shown = IsWindowVisible(sheet) != FALSE;
  Say("  settings window: current page %p, %s\n", reinterpret_cast<void*>(page), shown ? "shown" : "hidden");
  if (page == 0) throw HostError("the settings window answers as a finished sheet (no current page)");
  const std::string& want = args.Str(0);
  if (want != "shown" && want != "hidden") throw HostError("expected: expect-settings-live shown|hidden");
  if (shown != (want == "shown"))
    throw HostError(std::string("the settings window is ") + (shown ? "shown" : "hidden"));
}

BOOL CALLBACK CollectTooltips(HWND window, LPARAM found) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0) reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  return TRUE;
}

// expect-tooltip ID TEXT: the tooltip the current page gives the control
// (its text, whether the control is enabled or not).
void ExpectTooltip(Session& s, const CommandArgs& args) {
  HWND page = reinterpret_cast<HWND>(SendMessageW(Sheet(s), PSM_GETCURRENTPAGEHWND, 0, 0));
  if (page == nullptr) throw HostError("the settings window has no current page");
  HWND control = GetDlgItem(page, static_cast<int>(args.Int(0)));
  if (control == nullptr) throw HostError("the current page has no control " + args.Str(0));
  std::string found;
  bool any = false;
  // Every tooltip window of the UI thread; the one that knows the control.
  std::vector<HWND> tips;
  EnumThreadWindows(s.Ui().Id(), CollectTooltips, reinterpret_cast<LPARAM>(&tips));
  for (HWND tip : tips) {
    for (int byHandle = 0; byHandle < 2 && !any; ++byHandle) {
      wchar_t text[512] = {};
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = page;
      tool.uFlags = byHandle ? TTF_IDISHWND : 0;
      tool.uId = byHandle ? reinterpret_cast<UINT_PTR>(control) : static_cast<UINT_PTR>(args.Int(0));
      tool.lpszText = text;
      if (!SendMessageW(tip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) continue;
      tool.lpszText = text;
      SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
      found = Narrow(text);
      any = true;
    }
    if (any) break;
  }
  Say("  tooltip of %s: %s\n", args.Str(0).c_str(), any ? ("\"" + found + "\"").c_str() : "none");
  if (!any) throw HostError("control " + args.Str(0) + " has no tooltip");
  if (found != args.Str(1)) throw HostError("the tooltip of " + args.Str(0) + " is \"" + found + "\"");
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"keys", "keys CHORD... (tab, ctrl+tab, alt+l, s, enter, escape, alt+f4 ...)", 1, -1, Keys}),
    CommandRegistration({"type-keys", "type-keys TEXT", 1, 1, TypeKeys}),
    CommandRegistration({"mouse-click", "mouse-click ID [X Y]", 1, 3, MouseClick}),
    CommandRegistration({"focus", "focus ID", 1, 1, Focus}),
    CommandRegistration({"close-box", "close-box", 0, 0, CloseBox}),
    CommandRegistration({"expect-focus", "expect-focus ID|none [hidden]", 1, 2, ExpectFocus}),
    CommandRegistration({"expect-settings-live", "expect-settings-live shown|hidden", 1, 1, ExpectSettingsLive}),
    CommandRegistration({"expect-tooltip", "expect-tooltip ID TEXT", 2, 2, ExpectTooltip}),
};

}  // namespace

}  // namespace belumira
