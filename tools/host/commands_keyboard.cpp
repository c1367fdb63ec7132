// The settings window from the keyboard and the mouse, as a user at the
// host drives it: real input through SendInput into the window that has the
// focus, served by the UI thread's own loop (PSM_ISDIALOGMESSAGE, then
// TranslateMessage and DispatchMessage). A window that stops answering while
// it serves the input makes the command run past its time limit.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cctype>
#include <cstdio>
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

// What one press of the user makes: modifiers down, the key down and up,
// the modifiers up (or a click's mouse events). `key` indexes the key's
// (or the button's) own down event.
struct Chord {
  std::string name;
  std::vector<INPUT> events;
  std::size_t key = kNoKey;
  static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);
};

Chord ChordOf(const std::string& name, const std::vector<WORD>& held, WORD vk) {
  Chord chord;
  chord.name = name;
  for (WORD m : held) AddKey(chord.events, m, false);
  chord.key = chord.events.size();
  AddKey(chord.events, vk, false);
  AddKey(chord.events, vk, true);
  for (auto m = held.rbegin(); m != held.rend(); ++m) AddKey(chord.events, *m, true);
  return chord;
}

// "ctrl+shift+tab": the modifiers held while the key goes down and up.
Chord ParseChord(const std::string& text) {
  std::vector<WORD> held;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) return ChordOf(text, held, VirtualKey(part));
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

bool IsKeyUp(const INPUT& input) { return (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0; }

bool IsKeyMessage(const MSG& msg, WORD vk, bool up) {
  const bool kind = up ? (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
                       : (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
  return kind && msg.wParam == vk;
}

bool IsButtonDown(const INPUT& input) {
  return input.type == INPUT_MOUSE && (input.mi.dwFlags & MOUSEEVENTF_LEFTDOWN) != 0;
}

// A key or button event, as against a pointer move, which the queue may
// merge with others.
bool IsPress(const INPUT& input) {
  return input.type == INPUT_KEYBOARD || (input.mi.dwFlags & (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP)) != 0;
}

bool IsUp(const INPUT& input) {
  return input.type == INPUT_KEYBOARD ? IsKeyUp(input) : (input.mi.dwFlags & MOUSEEVENTF_LEFTUP) != 0;
}

// The message a key or button INPUT becomes in the UI thread's queue.
bool IsMessageOf(const MSG& msg, const INPUT& input) {
  if (input.type == INPUT_KEYBOARD) return IsKeyMessage(msg, input.ki.wVk, IsKeyUp(input));
  if (IsButtonDown(input)) return msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK;
  return IsUp(input) && msg.message == WM_LBUTTONUP;
}

// On the UI thread: every message queued now, through the sheet's own
// dialog handling as the host's loop does; `seen` looks at each first and
// may keep it from the window (true). True when there was any.
template <typename Seen>
bool ServeQueued(HWND sheet, Seen&& seen) {
  MSG msg;
  bool any = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    any = true;
    if (seen(msg)) continue;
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
// is given up after a few seconds. `wrong` looks at the event's own
// message and names what is wrong with it, which keeps it from the window.
// False when it never came.
template <typename Wrong>
bool ServeQueuedInput(HWND sheet, const INPUT& sent, Wrong&& wrong) {
  const DWORD start = GetTickCount();
  bool arrived = !IsPress(sent);
  int quietRounds = 0;
  while ((!arrived || quietRounds < 5) && GetTickCount() - start < 5000) {
    const bool any = ServeQueued(sheet, [&](const MSG& msg) {
      if (arrived || !IsMessageOf(msg, sent)) return false;
      arrived = true;
      return wrong(msg);
    });
    quietRounds = any ? 0 : quietRounds + 1;
    if (!any) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return arrived;
}

bool ServeQueuedInput(HWND sheet, const INPUT& sent) {
  return ServeQueuedInput(sheet, sent, [](const MSG&) { return false; });
}

std::string WindowName(HWND window) {
  if (window == nullptr) return "none";
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  char handle[32];
  std::snprintf(handle, sizeof handle, "%p ", static_cast<void*>(window));
  return handle + Narrow(className);
}

// On the UI thread: the sheet is the window the user works in. Under Wine
// the switch is the X server's to make and comes later: a key sent before
// it goes to the window that had the keyboard. So each event waits until
// the sheet has the keyboard, as a user would click the window again.
bool SheetHasKeyboard(HWND sheet) {
  if (GetForegroundWindow() != sheet) SetForegroundWindow(sheet);
  const DWORD start = GetTickCount();
  while (GetForegroundWindow() != sheet && GetTickCount() - start < 5000) {
    ServeQueued(sheet, [](const MSG&) { return false; });
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return GetForegroundWindow() == sheet;
}

std::string FocusNow() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetCurrentThreadId(), &info);
  return "the foreground " + WindowName(GetForegroundWindow()) + ", the focus " + WindowName(info.hwndFocus);
}

enum class Typed { kDone, kKeyLost, kFailed };

// What is wrong with a key or button down's message as the UI thread gets
// it: nothing (empty), or why it would not act as the user's press.
std::string WrongDown(HWND sheet, const Chord& chord, std::size_t i, const MSG& msg) {
  if (msg.hwnd != sheet && !IsChild(sheet, msg.hwnd)) return "it went to " + WindowName(msg.hwnd);
  bool alt = false;
  for (std::size_t m = 0; m < chord.key && m < chord.events.size(); ++m) {
    if (chord.events[m].type != INPUT_KEYBOARD) continue;
    const WORD vk = chord.events[m].ki.wVk;
    alt = alt || vk == VK_MENU;
    if (i == chord.key && GetKeyState(vk) >= 0) return "a modifier was up when it came";
  }
  if (msg.message == WM_SYSKEYDOWN && !alt) return "it came as a system key";
  return {};
}

// On the UI thread: one chord, each event served before the next, as a
// typist's pace. Under Wine on two busy cores (after the window was hidden
// and shown, after a page switch) a key sometimes does not act as the user's:
// it never reaches the UI thread, or reaches it addressed elsewhere or
// with its modifier let go. Such a key is kept from the window, the
// chord's keys are let go, and the caller types it again, as a user
// presses a key that did nothing once more.
Typed TypeChord(HWND sheet, Chord& chord, std::string& error, std::string& lost) {
  for (std::size_t i = 0; i < chord.events.size(); ++i) {
    INPUT& input = chord.events[i];
    if (!SheetHasKeyboard(sheet)) {
      error = "the settings window did not get the keyboard within 5 s (" + FocusNow() + ")";
      return Typed::kFailed;
    }
    if (SendInput(1, &input, sizeof input) != 1) {
      error = "SendInput failed";
      return Typed::kFailed;
    }
    std::string wrong;
    const bool down = IsPress(input) && !IsUp(input);
    const bool arrived = ServeQueuedInput(sheet, input, [&](const MSG& msg) {
      if (down) wrong = WrongDown(sheet, chord, i, msg);
      return !wrong.empty();
    });
    if (!down || (arrived && wrong.empty())) continue;
    lost += " " + chord.name + " (" + (arrived ? wrong : std::string("it never came")) + "; " + FocusNow() + ")";
    // Every key or button of the chord that went down goes up again.
    for (std::size_t pressed = i + 1; pressed-- > 0;) {
      if (!IsPress(chord.events[pressed]) || IsUp(chord.events[pressed])) continue;
      INPUT up = chord.events[pressed];
      if (up.type == INPUT_KEYBOARD) {
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
      } else {
        up.mi.dwFlags = (up.mi.dwFlags & ~MOUSEEVENTF_LEFTDOWN) | MOUSEEVENTF_LEFTUP;
      }
      SendInput(1, &up, sizeof up);
      ServeQueuedInput(sheet, up);
    }
    return Typed::kKeyLost;
  }
  return Typed::kDone;
}

void SendChords(Session& s, std::vector<Chord>& chords) {
  HWND sheet = Sheet(s);
  if (!IsWindowVisible(sheet)) throw HostError("the settings window is not shown (show-settings)");
  std::string error, lost;
  s.Ui().Run([&] {
    for (Chord& chord : chords) {
      Typed typed = Typed::kKeyLost;
      for (int attempt = 0; attempt < 3 && typed == Typed::kKeyLost; ++attempt)
        typed = TypeChord(sheet, chord, error, lost);
      if (typed == Typed::kFailed) return;
      if (typed == Typed::kKeyLost) {
        error = chord.name + " did not act as the user's three times (each named above)";
        return;
      }
    }
  });
  if (!lost.empty()) Say("  typed again, a press that did not act as the user's:%s\n", lost.c_str());
  if (!error.empty()) throw HostError(error);
}

// keys CHORD...: e.g. "keys ctrl+tab tab s alt+l".
void Keys(Session& s, const CommandArgs& args) {
  std::vector<Chord> chords;
  for (const std::string& text : args.All()) chords.push_back(ParseChord(text));
  SendChords(s, chords);
  Say("  typed %zu keys\n", args.Count());
}

// type-keys TEXT: each character as the keys that make it.
void TypeKeys(Session& s, const CommandArgs& args) {
  std::vector<Chord> chords;
  for (char c : args.Str(0)) {
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    if (scan == -1) throw HostError(std::string("no key makes '") + c + "'");
    std::vector<WORD> held;
    if ((scan & 0x100) != 0) held.push_back(VK_SHIFT);
    chords.push_back(ChordOf(std::string(1, c), held, LOBYTE(scan)));
  }
  SendChords(s, chords);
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
  std::vector<Chord> click(1);
  click[0].name = "click";
  click[0].key = 1;
  std::vector<INPUT>& inputs = click[0].events;
  inputs.resize(3);
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((x * 65535LL + screenW / 2) / (screenW - 1));
    input.mi.dy = static_cast<LONG>((y * 65535LL + screenH / 2) / (screenH - 1));
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendChords(s, click);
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
