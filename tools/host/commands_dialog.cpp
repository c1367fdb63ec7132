// The settings window as a user meets it: shown by the host, its tabs, its
// real controls driven by id from the main thread (the messages reach the
// page on the UI thread), the system's choosers answered, and screenshots
// taken from the screen.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/text_convert.h"

namespace belumira {

namespace {

constexpr int kApplyButton = 0x3021;  // the sheet's Apply button

// The window belongs to the UI thread and can be destroyed between two commands while m_sheet
// still holds its old handle, so IsWindow is asked each time and callers fetch the sheet through
// here.
HWND Sheet(Session& s) {
  if (s.m_sheet == nullptr || !IsWindow(s.m_sheet)) throw HostError("no settings window (run settings-window first)");
  return s.m_sheet;
}

// The sheet is asked on each call because the page changes with the tab. SendMessageW from the
// main thread waits until the UI thread has answered.
HWND CurrentPage(Session& s) {
  HWND page = reinterpret_cast<HWND>(SendMessageW(Sheet(s), PSM_GETCURRENTPAGEHWND, 0, 0));
  if (page == nullptr) throw HostError("the settings window has no current page");
  return page;
}

// A control id travels in the low 16 bits of WM_COMMAND's wParam. An id of 70000 would arrive
// there as 4464 and name another control, so it is refused here.
int ControlId(const CommandArgs& args, std::size_t i) {
  const long id = args.Int(i);
  if (id < 1 || id > 0xFFFF) throw HostError("control id " + args.Str(i) + " is out of range");
  return static_cast<int>(id);
}

// Looks only at the page now in front, so a script has to select the right tab before it names a
// control.
HWND Control(Session& s, int id) {
  HWND control = GetDlgItem(CurrentPage(s), id);
  if (control == nullptr) throw HostError("the current page has no control " + std::to_string(id));
  return control;
}

// Decides between the LB_ and CB_ messages in the commands below, which treat a control that is
// not a list box as a drop-down list. A class name longer than 15 characters is cut, which cannot
// make it equal to this one.
bool IsListBox(HWND control) {
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  return lstrcmpiW(name, L"ListBox") == 0;
}

// Lets the UI thread serve what was posted to it (the plug-in posts its
// "Loop last" refresh) before the page is looked at.
void Settle(Session& s) {
  s.Ui().Run([] {
    MSG msg;
    // The limit of 1000 messages ends the loop even if handling one message keeps posting the
    // next. The null window takes messages for all windows of the thread, and they must be
    // dispatched on that thread, hence Run.
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
}

// An unknown word throws before its caller has queued an answer.
ChooserAnswer::Kind ChooserKindOf(const std::string& kind) {
  if (kind == "color") return ChooserAnswer::kColor;
  if (kind == "font") return ChooserAnswer::kFont;
  if (kind == "file") return ChooserAnswer::kFile;
  if (kind == "folder") return ChooserAnswer::kFolder;
  throw HostError("chooser kinds are color, font, file and folder");
}

// A chooser that opened unexpected fails the command that opened it.
void CheckChoosers(Session& s) {
  const std::vector<std::string> errors = s.Ui().Answers().TakeErrors();
  // When several errors have gathered, the first in the list is the one reported.
  if (!errors.empty()) throw HostError(errors.front());
}

void ShowSettings(Session& s, const CommandArgs& args) {
  HWND sheet = Sheet(s);
  // X and Y count only as a pair: with fewer than two words the window goes to 1300,0.
  const int x = args.Count() >= 2 ? static_cast<int>(args.Int(0)) : 1300;
  const int y = args.Count() >= 2 ? static_cast<int>(args.Int(1)) : 0;
  // The lambda holds references to locals, and the rectangle is read right after it, so this
  // relies on Run returning only once the lambda has finished.
  s.Ui().Run([&] {
    // SWP_NOSIZE makes the two zeros after the position count for nothing, so the sheet keeps its
    // size.
    SetWindowPos(sheet, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    UpdateWindow(sheet);
  });
  RECT r{};
  GetWindowRect(sheet, &r);
  Say("  settings window shown at %ld,%ld, %ldx%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void ExpectTabs(Session& s, const CommandArgs& args) {
  HWND sheet = Sheet(s);
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  if (tabs == nullptr) throw HostError("the sheet has no tab control");
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  std::vector<std::string> titles;
  for (int i = 0; i < count; ++i) {
    // The tab control writes the title into this buffer, which works by plain pointer because both
    // threads share one process. 127 characters fit beside the terminator.
    wchar_t text[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    titles.push_back(Narrow(text));
  }
  std::string shown;
  for (const std::string& t : titles) shown += "\"" + t + "\" ";
  Say("  tabs: %s\n", shown.c_str());
  // Number, order and spelling of the titles must all agree.
  if (titles != args.All()) throw HostError("the tabs are " + shown);
  // A button that is absent or hidden passes. IsWindowVisible is also false for a child of a
  // hidden window, so this part tells something only after show-settings.
  for (int id : {IDOK, IDCANCEL, kApplyButton}) {
    HWND button = GetDlgItem(sheet, id);
    if (button != nullptr && IsWindowVisible(button)) throw HostError("button " + std::to_string(id) + " is visible");
  }
}

void SelectTab(Session& s, const CommandArgs& args) {
  const long index = args.Int(0);
  if (index < 0 || index > 32) throw HostError("tab index out of range");
  // Tabs count from 0. The message returns FALSE when the sheet did not change to the page asked
  // for.
  if (!SendMessageW(Sheet(s), PSM_SETCURSEL, static_cast<WPARAM>(index), 0))
    throw HostError("the sheet refused tab " + args.Str(0));
}

// What a user's drag does: the thumb moves, the page hears of it.
void Trackbar(Session& s, const CommandArgs& args) {
  const int id = ControlId(args, 0);
  const long position = args.Int(1);
  HWND control = Control(s, id);
  // TBM_SETPOS moves the thumb without telling the parent, so the two WM_HSCROLL messages below
  // have to be sent by hand. TB_THUMBPOSITION carries the position in its high word, and
  // TB_ENDTRACK marks the end of the drag.
  SendMessageW(control, TBM_SETPOS, TRUE, position);
  SendMessageW(GetParent(control), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(position)),
               reinterpret_cast<LPARAM>(control));
  SendMessageW(GetParent(control), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(control));
}

// The button type is a number in the masked style bits, not a set of flags, so it is compared
// whole. These two types change their own check when clicked, which is what lets Click expect a
// change.
bool IsAutoCheckBox(HWND control) {
  const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_AUTOCHECKBOX || type == BS_AUTO3STATE;
}

void Click(Session& s, const CommandArgs& args) {
  HWND control = Control(s, ControlId(args, 0));
  // A button of a window that is not active may drop a click (Wine's as
  // Windows' do), and under Wine the window's activation after a chooser
  // closed is the X server's to make and comes later. A user's click
  // activates the window first; so does this one.
  HWND sheet = Sheet(s);
  // GetActiveWindow and SetActiveWindow work on the calling thread's own windows, so from the main
  // thread they would neither see nor activate the sheet.
  s.Ui().Run([&] {
    if (GetActiveWindow() != sheet) SetActiveWindow(sheet);
  });
  const bool checkBox = IsAutoCheckBox(control);
  const LRESULT before = checkBox ? SendMessageW(control, BM_GETCHECK, 0, 0) : 0;
  // Returns when the page has handled the click, a chooser it opened included.
  SendMessageW(control, BM_CLICK, 0, 0);
  // Comes before the test for a dropped click, so an unexpected chooser is reported as such and
  // not as a check that did not change.
  CheckChoosers(s);
  // A two-state box flips and a three-state box moves to its next state, so an equal value before
  // and after means that the click had no effect. Other buttons have no such sign and are not
  // tested.
  if (checkBox && SendMessageW(control, BM_GETCHECK, 0, 0) == before)
    throw HostError("the click on " + args.Str(0) + " was dropped: its check did not change");
}

// open-chooser ID KIND: a click on the control whose chooser the user then
// leaves open. The click is posted, so the command returns with the page's
// handler still inside the chooser's modal loop on the UI thread.
void OpenChooser(Session& s, const CommandArgs& args) {
  HWND control = Control(s, ControlId(args, 0));
  ChooserAnswer hold;
  hold.kind = ChooserKindOf(args.Str(1));
  hold.hold = true;
  // Queued before the click is posted: the chooser may activate on the UI thread at once, and the
  // hook must find the hold answer waiting by then.
  s.Ui().Answers().Queue(hold);
  if (!PostMessageW(control, BM_CLICK, 0, 0)) throw HostError("the click could not be posted");
  // Up to 1000 rounds of 10 ms. Errors are looked at in each round, so a chooser of the wrong kind
  // fails the command at once instead of after the full wait.
  for (int waited = 0; waited < 10000; waited += 10) {
    CheckChoosers(s);
    if (s.Ui().Answers().Held() != nullptr) {
      Say("  a %s chooser is open and left so\n", args.Str(1).c_str());
      return;
    }
    Sleep(10);
  }
  throw HostError("no " + args.Str(1) + " chooser opened within 10 s");
}

void Type(Session& s, const CommandArgs& args) {
  // Without TEXT the control is set to an empty string, which is how a script clears a field.
  const std::wstring text = Widen(args.Count() > 1 ? args.Str(1) : std::string());
  SendMessageW(Control(s, ControlId(args, 0)), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The entry a user clicks, in a drop-down list or a list box: by index, or
// by its text when the argument is not a number.
int EntryIndex(HWND control, const CommandArgs& args, std::size_t i) {
  const bool list = IsListBox(control);
  const std::string& arg = args.Str(i);
  // A word made only of digits is an index, so an entry whose own text is "12" can be picked only
  // by its position. "-1" contains another character and is looked up as text.
  if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) return static_cast<int>(args.Int(i));
  const std::wstring text = Widen(arg);
  // Starting at -1 searches the whole list from the top. The match covers the whole entry but
  // ignores case, and both message families return a negative value when nothing is found.
  const LRESULT found = SendMessageW(control, list ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(text.c_str()));
  if (found < 0) throw HostError("no entry \"" + arg + "\"");
  return static_cast<int>(found);
}

void Pick(Session& s, const CommandArgs& args) {
  const int id = ControlId(args, 0);
  HWND control = Control(s, id);
  const int index = EntryIndex(control, args, 1);
  const bool list = IsListBox(control);
  // Setting the selection from code does not notify the parent, so the WM_COMMAND below is what
  // makes the page act on it. An index beyond the last entry is refused here, before the page
  // hears anything.
  const LRESULT set = SendMessageW(control, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (set == (list ? LB_ERR : CB_ERR)) throw HostError("box " + args.Str(0) + " has no entry " + args.Str(1));
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, list ? LBN_SELCHANGE : CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(control));
  // The page has handled the change by now, since SendMessageW waited for it, so an error from a
  // chooser it opened is already recorded.
  CheckChoosers(s);
}

// A double click on a list box entry: selected, then the page hears of both.
void DoubleClick(Session& s, const CommandArgs& args) {
  const int id = ControlId(args, 0);
  HWND control = Control(s, id);
  if (!IsListBox(control)) throw HostError("control " + args.Str(0) + " is no list box");
  const int index = EntryIndex(control, args, 1);
  // The entry has to be selected before either message goes out, because a handler that asks the
  // box for its current entry would otherwise see the old one.
  if (SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0) == LB_ERR)
    throw HostError("list box " + args.Str(0) + " has no entry " + args.Str(1));
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
  // Sent after LBN_SELCHANGE, the order in which a real double click on another entry reaches the
  // page.
  SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), reinterpret_cast<LPARAM>(control));
  CheckChoosers(s);
}

// expect-list ID [ITEM...]: the box holds exactly these entries, in order.
void ExpectList(Session& s, const CommandArgs& args) {
  Settle(s);
  HWND control = Control(s, ControlId(args, 0));
  const bool list = IsListBox(control);
  const int count = static_cast<int>(SendMessageW(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
  std::vector<std::string> items;
  std::string shown;
  for (int i = 0; i < count; ++i) {
    // The length leaves out the terminator, so one more element is added. An error value is
    // negative and counts as 0, and the buffer is zeroed, so an entry that cannot be read shows as
    // an empty string.
    const LRESULT length = SendMessageW(control, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::vector<wchar_t> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    SendMessageW(control, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(text.data()));
    items.push_back(Narrow(text.data()));
    shown += "\"" + items.back() + "\" ";
  }
  // Printed for the reader of the output only; the command compares the entries and not the
  // selection.
  const LRESULT selected = SendMessageW(control, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
  Say("  box %s: %d entries %s(selected %ld)\n", args.Str(0).c_str(), count, shown.c_str(),
      static_cast<long>(selected));
  // Word 0 is the control's id, and the least count of 1 in the table keeps begin() + 1 valid.
  // With no ITEM the wanted list is empty, so the box must be empty too.
  std::vector<std::string> wanted(args.All().begin() + 1, args.All().end());
  if (items != wanted) throw HostError("box " + args.Str(0) + " holds " + std::to_string(count) + " entries: " + shown);
}

// expect-file PATH present|absent
void ExpectFile(Session&, const CommandArgs& args) {
  const std::wstring path = Widen(args.Str(0));
  // A folder counts as present as well, and a path whose attributes cannot be read counts as
  // absent.
  const bool present = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::string& want = args.Str(1);
  if (want != "present" && want != "absent") throw HostError("expected: expect-file PATH present|absent");
  Say("  %s: %s\n", args.Str(0).c_str(), present ? "present" : "absent");
  if (present != (want == "present")) throw HostError(args.Str(0) + " is " + (present ? "present" : "absent"));
}

// Text beyond 1023 characters is cut, since the buffer of 1024 includes the terminator.
std::string ControlText(HWND control) {
  wchar_t text[1024] = {};
  SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return Narrow(text);
}

void ExpectControl(Session& s, const CommandArgs& args) {
  // Lets a refresh that the plug-in has posted reach the page first, so the control is not read in
  // its old state.
  Settle(s);
  HWND control = Control(s, ControlId(args, 0));
  const std::string& what = args.Str(1);
  std::string actual;
  bool ok = false;
  if (what == "checked" || what == "unchecked") {
    // The third state of a three-state box is not BST_CHECKED, so it is reported as unchecked.
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    actual = checked ? "checked" : "unchecked";
    ok = actual == what;
  } else if (what == "enabled" || what == "disabled") {
    actual = IsWindowEnabled(control) ? "enabled" : "disabled";
    ok = actual == what;
  } else if (what == "pos" && args.Count() == 3) {
    actual = "pos " + std::to_string(SendMessageW(control, TBM_GETPOS, 0, 0));
    // The wanted number is parsed and written out again before the texts are compared, so "040" in
    // a script equals a position of 40.
    ok = actual == "pos " + std::to_string(args.Int(2));
  } else if (what == "index" && args.Count() == 3) {
    // The selected entry of a drop-down list or a list box (-1: none).
    const LRESULT selected = SendMessageW(control, IsListBox(control) ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
    actual = "index " + std::to_string(static_cast<long>(selected));
    ok = actual == "index " + std::to_string(args.Int(2));
  } else if (what == "text" && args.Count() == 3) {
    actual = "text \"" + ControlText(control) + "\"";
    ok = ControlText(control) == args.Str(2);
  } else if (what == "selected") {
    DWORD start = 0, end = 0;
    SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::size_t length = ControlText(control).size();
    actual = "selection " + std::to_string(start) + ".." + std::to_string(end) + " of " + std::to_string(length);
    ok = start == 0 && end == length;
  } else {
    // Also reached when pos, index or text comes without its value, because those branches ask for
    // exactly three words.
    throw HostError("expected checked, unchecked, enabled, disabled, selected, pos N, index N or text T");
  }
  Say("  control %s: %s\n", args.Str(0).c_str(), actual.c_str());
  if (!ok) throw HostError("control " + args.Str(0) + " is " + actual);
}

// answer color RRGGBB | font FACE POINTS [bold] [italic] | file PATH |
// folder PATH | cancel KIND: the next chooser of that kind gets it.
void Answer(Session& s, const CommandArgs& args) {
  ChooserAnswer answer;
  const std::string& kind = args.Str(0);
  if (kind == "cancel") {
    if (args.Count() != 2) throw HostError("expected: answer cancel KIND");
    answer.kind = ChooserKindOf(args.Str(1));
    answer.cancel = true;
  } else {
    answer.kind = ChooserKindOf(kind);
    if (args.Count() < 2) throw HostError("the answer needs a value");
    if (answer.kind == ChooserAnswer::kColor) {
      // Drops a leading byte if one is written: FF102030 becomes 102030.
      answer.rgb = args.Hex(1) & 0xFFFFFF;
    } else {
      answer.text = Widen(args.Str(1));
    }
    if (answer.kind == ChooserAnswer::kFont) {
      if (args.Count() < 3) throw HostError("expected: answer font FACE POINTS [bold] [italic]");
      answer.points = static_cast<int>(args.Int(2));
      for (std::size_t i = 3; i < args.Count(); ++i) {
        // A word can only switch a flag on, so bold and italic may come in either order and a
        // later word does not undo an earlier one.
        answer.bold = answer.bold || args.Str(i) == "bold";
        answer.italic = answer.italic || args.Str(i) == "italic";
      }
    }
  }
  // Reached only when the whole line has been accepted, so a faulty line leaves the queue as it
  // was. The command has to run before the one that opens the chooser.
  s.Ui().Answers().Queue(answer);
}

// Meant for the point where the script expects no more choosers: an answer still in the queue
// means that a chooser it prepared for did not open.
void ExpectChoosersAnswered(Session& s, const CommandArgs&) {
  CheckChoosers(s);
  const std::size_t waiting = s.Ui().Answers().Waiting();
  if (waiting != 0) throw HostError(std::to_string(waiting) + " chooser answers were never asked for");
}

bool SafeName(const std::string& name) {
  // The name becomes a file name in the output folder. With no separator or colon among the
  // characters allowed and no dot in front, it cannot lead to another folder; "a.b" passes, "../a"
  // and ".a" do not.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

// The screen's pixels of a rectangle (alpha cleared); empty when the copy
// failed.
std::vector<std::uint32_t> ScreenPixels(const RECT& r) {
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The DC of the whole screen takes screen coordinates, so the corner from GetWindowRect can be
  // used as the source position unchanged.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    // These are raw handles that nothing else releases, so they are freed before the throw.
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    throw HostError("CreateDIBSection failed");
  }
  HGDIOBJ old = SelectObject(memory, bitmap);
  const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // GDI may hold drawing calls back in a batch. The bits are read straight from memory below, so
  // the copy has to be finished first.
  GdiFlush();
  std::vector<std::uint32_t> pixels;
  if (copied) {
    pixels.resize(static_cast<std::size_t>(width) * height);
    // At 32 bits a pixel the rows have no padding, so one copy takes the whole picture.
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
    // The top byte has no meaning in a BI_RGB bitmap. Left in, it could make two equal pictures
    // compare as different.
    for (std::uint32_t& p : pixels) p &= 0x00FFFFFF;
  }
  // The bitmap must be out of the DC before DeleteObject, which fails on one that is still
  // selected.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// What the screen shows of the settings window. PrintWindow paints only the
// background under Wine, so the pixels come from the screen itself, once
// the X server has drawn what Wine sent it: a busy server takes its time,
// so the window counts as drawn when three copies 100 ms apart agree (a
// caret's blink is slower than that).
void Screenshot(Session& s, const CommandArgs& args) {
  const std::string& name = args.Str(0);
  if (!SafeName(name)) throw HostError("screenshot names are letters, digits, '-', '_' and '.'");
  HWND sheet = Sheet(s);
  if (!IsWindowVisible(sheet)) throw HostError("the settings window is not shown (show-settings)");
  Settle(s);
  s.Ui().Run([&] {
    // RDW_UPDATENOW has the sheet and its children paint before the call returns, so the copies
    // below do not start with painting still queued.
    RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  });
  GdiFlush();
  RECT r{};
  // Read once and used for each copy, so the window must stay where it is while the screenshot is
  // taken.
  GetWindowRect(sheet, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) throw HostError("the settings window has no size");
  constexpr int kAgreeing = 3;
  constexpr DWORD kSteadyWithinMs = 10000;
  const DWORD start = GetTickCount();
  std::vector<std::uint32_t> pixels = ScreenPixels(r);
  int agreeing = 1;
  // The subtraction is unsigned and stays right when the tick count wraps around to 0.
  while (agreeing < kAgreeing && GetTickCount() - start < kSteadyWithinMs) {
    Sleep(100);
    std::vector<std::uint32_t> next = ScreenPixels(r);
    // Each copy is compared with the one just before it, and a difference starts the count again
    // at 1. Copies A, B, B, B give 1, 1, 2, 3, so the loop ends after three sleeps.
    agreeing = next == pixels ? agreeing + 1 : 1;
    pixels = std::move(next);
  }
  // Failed copies are empty and agree with one another, so a steady result alone does not show
  // that a picture was taken.
  if (pixels.empty()) throw HostError("BitBlt from the screen failed");
  // A window that keeps changing is no failure: the last copy is saved and the output says so.
  if (agreeing < kAgreeing) Say("  the screen did not settle in %lu ms; the last copy is kept\n", kSteadyWithinMs);
  const std::wstring path = s.Options().outFolder + L"\\" + Widen(name) + L".png";
  s.Device().SavePixels(path, width, height, pixels);
  // Comes after SavePixels because the pixels are moved away here. From now on expect-pixel and
  // the region commands measure this picture, with 0,0 at the window's corner. m_previousSnapshot
  // is not touched, so expect-region-changed compares with whatever it already held.
  s.m_lastSnapshot = Snapshot(name, width, height, std::move(pixels), s.m_nextFrame);
  Say("  wrote %s (%dx%d, the settings window at %ld,%ld, steady after %lu ms; regions are relative to its corner)\n",
      Narrow(path).c_str(), width, height, r.left, r.top, GetTickCount() - start);
}

BOOL CALLBACK CountDialogs(HWND window, LPARAM count) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  // "#32770" is the system's class name for dialog boxes, which covers the sheet and the choosers
  // alike. The counter comes in through the LPARAM.
  if (lstrcmpW(name, L"#32770") == 0) ++*reinterpret_cast<int*>(count);
  // Keeps the enumeration going; FALSE would stop it at this window.
  return TRUE;
}

void ExpectNoSettingsWindow(Session& s, const CommandArgs&) {
  if (s.m_sheet != nullptr && IsWindow(s.m_sheet)) throw HostError("the settings window still exists");
  int dialogs = 0;
  // Visits the thread's top-level windows, hidden ones included, so a dialog that was hidden but
  // not destroyed is still counted.
  EnumThreadWindows(s.Ui().Id(), CountDialogs, reinterpret_cast<LPARAM>(&dialogs));
  Say("  dialog windows left on the UI thread: %d\n", dialogs);
  if (dialogs != 0) throw HostError(std::to_string(dialogs) + " dialog windows are left on the UI thread");
  // Done only when both checks have passed, so a failure leaves the recorded sheet in place.
  s.Ui().SetSheet(nullptr);
}

// The upper limit of 5 for answer is its longest form, font FACE POINTS bold italic. The handlers
// test the finer rules themselves, since one pair of limits cannot describe each form of a
// command.
const CommandRegistration kCommands[] = {
    CommandRegistration({"show-settings", "show-settings [X Y]", 0, 2, ShowSettings}),
    CommandRegistration({"expect-settings-tabs", "expect-settings-tabs TITLE...", 1, -1, ExpectTabs}),
    CommandRegistration({"select-tab", "select-tab INDEX", 1, 1, SelectTab}),
    CommandRegistration({"trackbar", "trackbar ID POSITION", 2, 2, Trackbar}),
    CommandRegistration({"click", "click ID", 1, 1, Click}),
    CommandRegistration({"open-chooser", "open-chooser ID color|font|file|folder", 2, 2, OpenChooser}),
    CommandRegistration({"type", "type ID [TEXT]", 1, 2, Type}),
    CommandRegistration({"pick", "pick ID INDEX|TEXT", 2, 2, Pick}),
    CommandRegistration({"double-click", "double-click ID INDEX|TEXT", 2, 2, DoubleClick}),
    CommandRegistration({"expect-list", "expect-list ID [ITEM...]", 1, -1, ExpectList}),
    CommandRegistration({"expect-file", "expect-file PATH present|absent", 2, 2, ExpectFile}),
    CommandRegistration({"expect-control",
                         "expect-control ID checked|unchecked|enabled|disabled|selected|pos N|index N|text T", 2, 3,
                         ExpectControl}),
    CommandRegistration(
        {"answer", "answer color RRGGBB | font FACE POINTS [bold] [italic] | file PATH | folder PATH | cancel KIND", 1,
         5, Answer}),
    CommandRegistration({"expect-choosers-answered", "expect-choosers-answered", 0, 0, ExpectChoosersAnswered}),
    CommandRegistration({"screenshot", "screenshot NAME", 1, 1, Screenshot}),
    CommandRegistration({"expect-no-settings-window", "expect-no-settings-window", 0, 0, ExpectNoSettingsWindow}),
};

}  // namespace

}  // namespace belumira
