/*
 * Connects a page object to its dialog window, its controls and the system's choosers.
 * PageCallback notes the page being created, and DialogProc ties it to the window at the first
 * message. Route then answers the colour and focus messages itself and sends the others through
 * the gate to RouteToPage, which calls the derived page's handlers. Those reach their controls by
 * id through DialogControls, which looks the window up at each call. SystemChoosers gives nullopt
 * for a cancelled or failed dialog. At WM_NCDESTROY the window is let go, while the page object
 * lives on.
 */
#include "dialog/property_page_win32.h"

#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "base/log.h"
#include "dialog/page_look_win32.h"

namespace belumira {

namespace {
// The page whose window the system is creating on this thread (set by the
// page callback, taken by the window's first message).
thread_local PropertyPage* t_pageBeingCreated = nullptr;

// The property holds a pointer to the colour and not the colour itself, so each repaint shows the
// value of that moment.
constexpr wchar_t kSwatchColorProperty[] = L"BelumiraSwatchColor";

// On Windows wchar_t is a 16-bit unit like char16_t, so the text passes without conversion. The
// pointer is good only while the string lives unchanged.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
// Reads up to the first null, so every buffer given here must be terminated.
std::u16string FromWide(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// Stands in for the control's own procedure, which is not called any more: what is not handled
// here goes to DefWindowProcW.
LRESULT CALLBACK SwatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const auto* color = static_cast<const std::uint32_t*>(GetPropW(window, kSwatchColorProperty));
    RECT client;
    GetClientRect(window, &client);
    // The top byte of a COLORREF selects how the colour is looked up, so only the three colour
    // bytes are kept. Without a colour the swatch is black.
    HBRUSH brush = CreateSolidBrush(color != nullptr ? (*color & 0xFFFFFF) : 0);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    // The etched edge of the control's style, over the colour: a black
    // swatch on the black page would not show otherwise.
    DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
    EndPaint(window, &paint);
    return 0;
  }
  // A window's properties have to be removed before it is gone, and this is its last message.
  if (message == WM_NCDESTROY) RemovePropW(window, kSwatchColorProperty);
  return DefWindowProcW(window, message, wParam, lParam);
}

bool TakesTabStop(HWND control) {
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  // Reads the control's own visible bit, which stays set even while a parent window is hidden.
  return (style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0;
}
}  // namespace

// --- DialogControls ---

HWND DialogControls::Item(int id) const { return GetDlgItem(m_page.Window(), id); }

void DialogControls::SetTrackbarRange(int id, std::int32_t min, std::int32_t max) {
  // TBM_SETRANGE packs both into 16-bit halves; negative minimums go separately.
  SendMessageW(Item(id), TBM_SETRANGEMIN, FALSE, min);
  // Only this second message asks for a redraw, so the trackbar is drawn once, with both limits in
  // place.
  SendMessageW(Item(id), TBM_SETRANGEMAX, TRUE, max);
}

void DialogControls::SetTrackbarPos(int id, std::int32_t position) {
  // Wine's trackbar leaves its thumb where it was drawn when a range change
  // keeps the position (0 in -50..50 stays at the left end); a move away and
  // back makes it draw where it is. TBM_SETPOS notifies nobody.
  HWND trackbar = Item(id);
  const LRESULT min = SendMessageW(trackbar, TBM_GETRANGEMIN, 0, 0);
  const LRESULT max = SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0);
  // In a range of -50 to 50, position 0 goes by way of -50, and position -50 by way of 50, as it
  // would not move otherwise. The detour is not redrawn.
  SendMessageW(trackbar, TBM_SETPOS, FALSE, position == min ? max : min);
  SendMessageW(trackbar, TBM_SETPOS, TRUE, position);
}

std::int32_t DialogControls::TrackbarPos(int id) const {
  return static_cast<std::int32_t>(SendMessageW(Item(id), TBM_GETPOS, 0, 0));
}

void DialogControls::SetCheck(int id, bool checked) {
  SendMessageW(Item(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool DialogControls::Checked(int id) const { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// A single-line edit field answers this with EN_CHANGE, as it does typing, and the page receives
// it before the call returns.
void DialogControls::SetText(int id, const std::u16string& text) { SetWindowTextW(Item(id), Wide(text)); }

std::u16string DialogControls::Text(int id, std::size_t maxChars) const {
  // One more than maxChars, because GetWindowTextW counts the terminating null in the size. Longer
  // text is cut, and a failed call leaves the zeros, which read as an empty string.
  std::vector<wchar_t> buffer(maxChars + 1, L'\0');
  GetWindowTextW(Item(id), buffer.data(), static_cast<int>(buffer.size()));
  return FromWide(buffer.data());
}

void DialogControls::Enable(int id, bool enabled) { EnableWindow(Item(id), enabled ? TRUE : FALSE); }

void DialogControls::SelectAll(int id) {
  // 0 to -1 selects the whole text. EM_SETSEL does not scroll, so the next message brings the
  // caret into view.
  SendMessageW(Item(id), EM_SETSEL, 0, -1);
  SendMessageW(Item(id), EM_SCROLLCARET, 0, 0);
}

// Only marks the swatch for painting: SwatchProc reads the colour when WM_PAINT comes.
void DialogControls::RepaintSwatch(int id) { InvalidateRect(Item(id), nullptr, TRUE); }

void DialogControls::SetTooltip(int id, const std::u16string& text) {
  HWND page = m_page.Window();
  HWND control = Item(id);
  if (page == nullptr || control == nullptr) return;
  // The tooltip window is owned by the page window and destroyed with it, so a handle kept from an
  // earlier page window fails IsWindow and a new tooltip is made.
  if (m_tooltip == nullptr || !IsWindow(m_tooltip)) {
    m_tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr, nullptr, nullptr);
    if (m_tooltip == nullptr) return;
    // Setting a maximum width also lets the tooltip break long text into several lines.
    SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, 320);
  }
  // Two tools with the one text: the control itself while it takes the
  // mouse, and its place on the page, which gets the mouse while the
  // control is disabled.
  RECT place{};
  // The control's place comes in screen coordinates, but a tool's rectangle counts from the client
  // area of its window, here the page. The 2 converts both corners.
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&place), 2);
  TTTOOLINFOW tools[2]{};
  for (TTTOOLINFOW& tool : tools) {
    tool.cbSize = sizeof tool;
    tool.hwnd = page;
    tool.lpszText = const_cast<wchar_t*>(Wide(text));
  }
  // TTF_IDISHWND makes uId a window handle, so this tool covers the whole control. TTF_SUBCLASS
  // lets the tooltip see the mouse messages without the page relaying them.
  tools[0].uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tools[0].uId = reinterpret_cast<UINT_PTR>(control);
  tools[1].uFlags = TTF_SUBCLASS;
  tools[1].uId = static_cast<UINT_PTR>(id);
  tools[1].rect = place;
  for (TTTOOLINFOW& tool : tools) {
    TTTOOLINFOW known = tool;
    // TTM_GETTOOLINFOW would copy the tool's present text to this pointer, so it must not point at
    // the caller's string.
    known.lpszText = nullptr;
    if (SendMessageW(m_tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&known))) {
      // A tool already known by its window and id only gets the new text; adding it again would
      // make a duplicate.
      SendMessageW(m_tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
      SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
}

void DialogControls::SetPushed(int id, bool pushed) { ShowInForce(Item(id), pushed); }

// Combo boxes and list boxes use different message numbers for the same action, so the list
// methods below ask for the window class before they send.
bool DialogControls::IsCombo(int id) const {
  wchar_t name[16] = {};
  GetClassNameW(Item(id), name, 16);
  return lstrcmpiW(name, L"ComboBox") == 0;
}

void DialogControls::ClearList(int id) {
  // Entry by entry from the top, until the box says it is empty.
  const UINT remove = IsCombo(id) ? CB_DELETESTRING : LB_DELETESTRING;
  for (int guard = 0; guard < 100000; ++guard) {
    const LRESULT left = SendMessageW(Item(id), remove, 0, 0);
    // A delete answers with the number of entries left: a list of three gives 2, 1, 0 and stops. A
    // box empty from the start answers with the error value. The guard ends the loop whatever the
    // control answers.
    if (left == CB_ERR || left == LB_ERR || left == 0) break;
  }
}

void DialogControls::AddListItem(int id, const std::u16string& text) {
  SendMessageW(Item(id), IsCombo(id) ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text)));
}

// An index of -1 clears the selection. Neither message sends a selection-change notification, so
// the page's handler does not run.
void DialogControls::SelectListItem(int id, int index) {
  SendMessageW(Item(id), IsCombo(id) ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int DialogControls::SelectedListItem(int id) const {
  const LRESULT selected = SendMessageW(Item(id), IsCombo(id) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  return selected < 0 ? -1 : static_cast<int>(selected);
}

std::u16string DialogControls::ListItemText(int id, int index) const {
  const bool combo = IsCombo(id);
  // The length leaves out the terminating null, so the buffer below takes one more. An index
  // outside the list gives a negative length and so an empty string.
  const LRESULT length = SendMessageW(Item(id), combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(Item(id), combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.back() = L'\0';
  return FromWide(text.data());
}

void DialogControls::MakeDropDownTall(int id, int clientHeight) {
  // A drop-down list's window height includes its list part: the client
  // height turned into a window height for the box's own styles.
  HWND box = Item(id);
  RECT r{0, 0, 0, clientHeight};
  // The rectangle grows outwards on each side: with a border of 2 pixels, a client height of 100
  // becomes top -2 and bottom 102, a window height of 104.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE)));
  RECT now{};
  GetWindowRect(box, &now);
  SetWindowPos(box, nullptr, 0, 0, now.right - now.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- SystemChoosers ---

HWND SystemChoosers::Owner(int ownerId) const { return GetDlgItem(m_page.Window(), ownerId); }

// The call returns only once the dialog closes. Its modal loop serves the thread's messages
// meanwhile, so the page's code can be entered again before the answer is here.
std::optional<std::uint32_t> SystemChoosers::PickColor(int ownerId, std::uint32_t initial) {
  COLORREF custom[16] = {};  // start black, not kept
  CHOOSECOLORW chooser{};
  chooser.lStructSize = sizeof chooser;
  chooser.hwndOwner = Owner(ownerId);
  chooser.rgbResult = initial & 0xFFFFFF;
  chooser.lpCustColors = custom;
  chooser.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorW(&chooser)) return std::nullopt;
  return static_cast<std::uint32_t>(chooser.rgbResult) & 0xFFFFFF;
}

std::optional<FontChoice> SystemChoosers::PickFont(int ownerId, const FontChoice& initial) {
  LOGFONTW font{};
  font.lfHeight = initial.height;
  font.lfWeight = initial.bold ? FW_BOLD : FW_DONTCARE;
  font.lfItalic = initial.italic ? TRUE : FALSE;
  // Copies at most LF_FACESIZE - 1 units; the zeroed structure supplies the null, so a longer face
  // name is cut.
  for (std::size_t i = 0; i < initial.face.size() && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = initial.face[i];
  CHOOSEFONTW chooser{};
  chooser.lStructSize = sizeof chooser;
  chooser.hwndOwner = Owner(ownerId);
  chooser.lpLogFont = &font;
  chooser.Flags = CF_SCREENFONTS | CF_TTONLY | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFontW(&chooser)) return std::nullopt;
  FontChoice chosen;
  font.lfFaceName[LF_FACESIZE - 1] = L'\0';
  chosen.face = FromWide(font.lfFaceName);
  chosen.height = font.lfHeight;
  // The point size comes in tenths: 120 stands for 12 points. The height beside it is in the
  // font's logical units.
  chosen.pointTenths = chooser.iPointSize;
  chosen.bold = (chooser.nFontType & BOLD_FONTTYPE) != 0;
  chosen.italic = (chooser.nFontType & ITALIC_FONTTYPE) != 0;
  return chosen;
}

std::optional<std::u16string> SystemChoosers::PickFile(int ownerId, const std::vector<FileFilter>& filters,
                                                       const std::u16string& defaultExtension, std::size_t maxChars) {
  std::u16string filter;
  // The dialog wants name and pattern each ended by a null, and one more null after the last pair.
  // The nulls are added as single characters because they must lie inside the string.
  for (const FileFilter& f : filters) {
    filter += f.name;
    filter += u'\0';
    filter += f.pattern;
    filter += u'\0';
  }
  filter += u'\0';
  // Zeroed, so the dialog starts without a file name. The size includes the null, which leaves
  // maxChars - 1 for the name; maxChars must be at least 1.
  std::vector<wchar_t> name(maxChars, L'\0');
  OPENFILENAMEW chooser{};
  chooser.lStructSize = sizeof chooser;
  chooser.hwndOwner = Owner(ownerId);
  chooser.lpstrFilter = Wide(filter);
  chooser.lpstrFile = name.data();
  chooser.nMaxFile = static_cast<DWORD>(name.size());
  chooser.lpstrDefExt = Wide(defaultExtension);
  chooser.Flags = OFN_FILEMUSTEXIST | OFN_EXPLORER;
  if (!GetOpenFileNameW(&chooser)) {
    // A name that does not fit also makes the call fail, and only the extended error tells it from
    // a cancel.
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) LOG_LINE("Chosen file name too long, not taken");
    return std::nullopt;
  }
  name.back() = L'\0';
  return FromWide(name.data());
}

std::optional<std::u16string> SystemChoosers::PickFolder(int ownerId, const std::u16string& title) {
  BROWSEINFOW browse{};
  browse.hwndOwner = Owner(ownerId);
  browse.lpszTitle = Wide(title);
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  const BOOL ok = SHGetPathFromIDListW(chosen, path);
  // The item list belongs to the caller. It is freed before the result is tested, so a folder
  // without a file system path does not leak it.
  CoTaskMemFree(chosen);
  if (!ok) return std::nullopt;
  return FromWide(path);
}

// --- PropertyPage ---

PropertyPage::PropertyPage(HINSTANCE instance, PageHandlerGate& gate, int templateId, const wchar_t* title)
    : m_choosers(m_systemChoosers, gate), m_gate(gate), m_title(title) {
  m_record.dwSize = sizeof m_record;
  m_record.dwFlags = PSP_USECALLBACK | PSP_USETITLE;
  m_record.hInstance = instance;
  m_record.pszTemplate = MAKEINTRESOURCEW(templateId);
  m_record.pfnDlgProc = DialogProc;
  // PageCallback gets the page back from this value, so the object must stay at its address as
  // long as a handle or window made from the record exists.
  m_record.lParam = reinterpret_cast<LPARAM>(this);
  m_record.pfnCallback = PageCallback;
  m_record.pszTitle = m_title.c_str();
}

HPROPSHEETPAGE PropertyPage::CreateHandle() { return CreatePropertySheetPageW(&m_record); }

UINT CALLBACK PropertyPage::PageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
  if (message == PSPCB_CREATE) t_pageBeingCreated = reinterpret_cast<PropertyPage*>(page->lParam);
  return TRUE;  // allow the creation
}

INT_PTR CALLBACK PropertyPage::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages such as WM_SETFONT come before WM_INITDIALOG and carry no page pointer. The first one
  // of any kind therefore takes the page that PageCallback noted, and clears the note for the next
  // page.
  auto* page = reinterpret_cast<PropertyPage*>(GetWindowLongPtrW(window, DWLP_USER));
  if (page == nullptr) {
    page = t_pageBeingCreated;
    if (page == nullptr) return FALSE;  // not one of ours (cannot happen)
    t_pageBeingCreated = nullptr;
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
    page->m_window = window;
  }
  INT_PTR result = FALSE;
  const bool handled = page->Route(message, wParam, lParam, result);
  // After Route, so the page's handlers can still use the window during this message.
  // OnFinalMessage comes last, when the page has no window any more; the return below uses only
  // locals.
  if (message == WM_NCDESTROY) {
    ReleaseControls(window);
    SetWindowLongPtrW(window, DWLP_USER, 0);
    page->m_window = nullptr;
    page->OnFinalMessage();
  }
  return handled ? result : FALSE;
}

void PropertyPage::TakeFocus() {
  HWND page = Window();
  // The request was posted, so the user may have gone to another page by now; a hidden page must
  // not take the focus.
  if (page == nullptr || !IsWindowVisible(page)) return;
  HWND sheet = GetParent(page);
  HWND focus = GetFocus();
  if (focus != nullptr && (focus == page || IsChild(page, focus))) return;
  // On the tabs the user is choosing pages (a click, the arrow keys).
  if (focus != nullptr && focus == reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0))) return;
  // Anywhere else (a control of the page just hidden, nothing): Tab and
  // typed keys would go to a window the user cannot see.
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    // The children come in z-order, which is a dialog's tab order, so the first match is the
    // page's first tab stop.
    if (!TakesTabStop(child)) continue;
    // Unlike a plain SetFocus, this also keeps the dialog's default button in step with the focus.
    SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(child), TRUE);
    return;
  }
}

bool PropertyPage::Route(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  switch (message) {
    case WM_INITDIALOG:
      // Prepares the controls before the gate lets OnInitDialog run, so the page finds them ready.
      PrepareControls(Window());
      break;
    case kTakeFocusMessage:
      TakeFocus();
      result = TRUE;
      return true;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // Answered outside the gate, so the page keeps its colours while the sheet is closing.
      result = ColorWhiteOnBlack(reinterpret_cast<HDC>(wParam));
      return true;
    case WM_CTLCOLORBTN:
      if (!GreyButtons()) return false;
      result = reinterpret_cast<INT_PTR>(GetStockObject(GRAY_BRUSH));
      return true;
    default:
      break;
  }
  // The page's own handlers; none once the sheet is going.
  bool handled = false;
  // If the gate does not run the handler, handled stays false and the system's default applies.
  m_gate.Run([&] { handled = RouteToPage(message, wParam, lParam, result); });
  return handled;
}

bool PropertyPage::RouteToPage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  // The derived page has the first say and can take a message away from the cases below.
  if (HandleMessage(message, wParam, lParam, result)) return true;
  switch (message) {
    case WM_INITDIALOG:
      OnInitDialog();
      // TRUE leaves the choice of the first focus to the dialog manager.
      result = TRUE;
      return true;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code != static_cast<UINT>(PSN_SETACTIVE)) return false;
      if (Window() != nullptr) {
        OnSetActive();
        // After the page has set its controls, so that what follows a change works from the new
        // positions.
        AfterChange();
      }
      SetWindowLongPtrW(Window(), DWLP_MSGRESULT, 0);  // accept the activation
      // Once the sheet has shown the page: a keyboard switch leaves the
      // focus on the page it hid.
      PostMessageW(Window(), kTakeFocusMessage, 0, 0);
      result = TRUE;
      return true;
    }
    case WM_HSCROLL:
      // lParam is the trackbar's window; it is zero for a scroll bar of the page itself, which has
      // no control id.
      if (lParam != 0) {
        OnTrackbar(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        AfterChange();
      }
      result = TRUE;
      return true;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      result = TRUE;
      return true;
    default:
      return false;
  }
}

bool PropertyPage::HandleMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

INT_PTR PropertyPage::ColorWhiteOnBlack(HDC dc) {
  SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, 0x000001);
  // The returned brush fills the background, while the colours set above apply to the text and the
  // cells behind it. A stock brush belongs to the system and is not deleted.
  return reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH));
}

void PropertyPage::MakeSwatch(int id, const std::uint32_t* color) {
  HWND swatch = GetDlgItem(Window(), id);
  if (swatch == nullptr) return;
  // The pointer is kept, not the colour, so the value must outlive the swatch window. It is set
  // before the procedure is exchanged, so the first paint by SwatchProc finds it.
  SetPropW(swatch, kSwatchColorProperty, const_cast<std::uint32_t*>(color));
  SetWindowLongPtrW(swatch, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SwatchProc));
  InvalidateRect(swatch, nullptr, TRUE);
}

}  // namespace belumira
