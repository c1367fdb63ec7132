#include "dialog/page_look_win32.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace belumira {

namespace {

constexpr wchar_t kBoxOfLabel[] = L"BelumiraBoxOfLabel";  // on a label: its check box
constexpr wchar_t kLabelOfBox[] = L"BelumiraLabelOfBox";  // on a check box: its label
constexpr wchar_t kPageFonts[] = L"BelumiraPageFonts";    // on a page: the fonts made for it
constexpr wchar_t kInForce[] = L"BelumiraInForce";        // on a button: its state is in force
constexpr wchar_t kTipOfSlider[] = L"BelumiraSliderTip";  // on a slider's tooltip: its SliderTip
constexpr wchar_t kSliderOfTip[] = L"BelumiraSlider";     // on a slider's tooltip: the slider

std::wstring ClassOf(HWND window) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  return name;
}

std::wstring TextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

bool IsLabel(HWND window) {
  if (lstrcmpiW(ClassOf(window).c_str(), WC_STATICW) != 0 || GetWindowTextLengthW(window) == 0) return false;
  const LONG type = StyleOf(window) & SS_TYPEMASK;
  return type == SS_LEFT || type == SS_RIGHT || type == SS_CENTER || type == SS_LEFTNOWORDWRAP;
}

bool IsBareCheckBox(HWND window) {
  return lstrcmpiW(ClassOf(window).c_str(), WC_BUTTONW) == 0 && (StyleOf(window) & BS_TYPEMASK) == BS_AUTOCHECKBOX &&
         GetWindowTextLengthW(window) == 0;
}

RECT PlaceOnPage(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)); }

std::vector<HFONT>& PageFonts(HWND page) {
  auto* fonts = static_cast<std::vector<HFONT>*>(GetPropW(page, kPageFonts));
  if (fonts == nullptr) {
    fonts = new std::vector<HFONT>();
    SetPropW(page, kPageFonts, fonts);
  }
  return *fonts;
}

// The page's font changed as given; owned by the page.
HFONT DerivedFont(HWND page, HFONT base, LONG height, LONG weight) {
  LOGFONTW font{};
  if (base == nullptr || GetObjectW(base, sizeof font, &font) == 0) return nullptr;
  font.lfHeight = height;
  font.lfWidth = 0;
  font.lfWeight = weight;
  HFONT made = CreateFontIndirectW(&font);
  if (made != nullptr) PageFonts(page).push_back(made);
  return made;
}

// --- Keyboard ---

// A dialog treats a character typed on a control that wants none as the
// mnemonic of a caption: "l" on a check box would press "C&lear" on air.
// Buttons and sliders take the bare characters themselves (and ignore
// them); Alt+letter is a system character and still reaches its caption.
// A check box with a label beside it also has that label show its focus.
LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = DefSubclassProc(window, message, wParam, lParam);
      const auto* typed = reinterpret_cast<const MSG*>(lParam);
      if (typed != nullptr && typed->message == WM_CHAR) code |= DLGC_WANTCHARS;
      return code;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      if (HWND label = static_cast<HWND>(GetPropW(window, kLabelOfBox))) InvalidateRect(label, nullptr, TRUE);
      return result;
    }
    case WM_NCDESTROY:
      RemovePropW(window, kLabelOfBox);
      RemoveWindowSubclass(window, ButtonProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// A number field ends its entry with Enter as with the focus leaving: the
// page hears EN_KILLFOCUS. The dialog would otherwise take Enter for the
// sheet's hidden OK.
LRESULT CALLBACK NumberFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE: {
      LRESULT code = DefSubclassProc(window, message, wParam, lParam);
      const auto* typed = reinterpret_cast<const MSG*>(lParam);
      if (typed != nullptr && typed->message == WM_KEYDOWN && typed->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_KEYDOWN:
      if (wParam != VK_RETURN) break;
      SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), EN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(window));
      return 0;
    case WM_CHAR:
      if (wParam == L'\r') return 0;  // no beep
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, NumberFieldProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// --- Labels ---

// A label beside a check box without text of its own: a click on it clicks
// the box, and the box's focus shows around the label. Any label handed the
// focus (the arrow keys move it onto plain labels) passes it on, so it never
// lands where nothing shows it.
LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  HWND box = static_cast<HWND>(GetPropW(window, kBoxOfLabel));
  switch (message) {
    case WM_NCHITTEST:
      if (box != nullptr) return HTCLIENT;  // a plain label lets the mouse through
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (box == nullptr || !IsWindowEnabled(box)) break;
      SendMessageW(box, BM_CLICK, 0, 0);  // focus, toggle, the page's handler
      return 0;
    case WM_SETFOCUS: {
      HWND page = GetParent(window);
      HWND from = reinterpret_cast<HWND>(wParam);
      HWND to = box;
      if (to == nullptr || from == box) to = GetNextDlgTabItem(page, window, FALSE);
      if (to != nullptr && to != window) SetFocus(to);
      return 0;
    }
    case WM_PAINT: {
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      if (box != nullptr && GetFocus() == box) {
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, FontOf(window));
        const std::wstring text = TextOf(window);
        RECT r{};
        GetClientRect(window, &r);
        DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        RECT client{};
        GetClientRect(window, &client);
        r.right = r.right + 1 < client.right ? r.right + 1 : client.right;
        r.bottom = r.bottom + 1 < client.bottom ? r.bottom + 1 : client.bottom;
        // Drawn over, not inverted: a partial repaint cannot leave half of it.
        HPEN dots = CreatePen(PS_DOT, 1, RGB(0xFF, 0xFF, 0xFF));
        HGDIOBJ oldPen = SelectObject(dc, dots);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        SetBkMode(dc, TRANSPARENT);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(dots);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
      }
      return result;
    }
    case WM_NCDESTROY:
      RemovePropW(window, kBoxOfLabel);
      RemoveWindowSubclass(window, LabelProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// The label beside a check box: on its row, the nearest, and close.
HWND LabelBeside(HWND box, const std::vector<HWND>& labels) {
  const RECT b = PlaceOnPage(box);
  const LONG reach = 3 * (b.right - b.left);
  HWND best = nullptr;
  LONG bestGap = reach + 1;
  for (HWND label : labels) {
    if (GetPropW(label, kBoxOfLabel) != nullptr) continue;
    const RECT l = PlaceOnPage(label);
    if (l.top >= b.bottom || l.bottom <= b.top) continue;
    const LONG gap = l.left >= b.right ? l.left - b.right : (b.left >= l.right ? b.left - l.right : 0);
    if (gap < bestGap) {
      best = label;
      bestGap = gap;
    }
  }
  return best;
}

// A label cut by its box (the dialog font is wider than the template
// allowed) grows to the right where nothing else is, and if that is not
// enough gets the largest smaller size that fits. Its place stays.
void FitLabel(HWND page, HWND label) {
  HFONT font = FontOf(label);
  LOGFONTW look{};
  if (font == nullptr || GetObjectW(font, sizeof look, &look) == 0) return;
  RECT client{};
  GetClientRect(label, &client);
  std::wstring text = TextOf(label);
  if ((StyleOf(label) & SS_NOPREFIX) == 0) {
    for (std::size_t at = text.find(L'&'); at != std::wstring::npos; at = text.find(L'&', at + 1)) text.erase(at, 1);
  }
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, old);
  // Only one-line labels: a taller box wraps its text on purpose.
  const bool oneLine = client.bottom < 2 * metrics.tmHeight;
  if (!oneLine || extent.cx <= client.right) {
    ReleaseDC(label, dc);
    return;
  }
  // Room to its right where nothing else is: the box grows into it first.
  const RECT place = PlaceOnPage(label);
  RECT pageClient{};
  GetClientRect(page, &pageClient);
  LONG limit = pageClient.right;
  for (HWND other = GetWindow(page, GW_CHILD); other != nullptr; other = GetWindow(other, GW_HWNDNEXT)) {
    if (other == label || !IsWindowVisible(other)) continue;
    const RECT r = PlaceOnPage(other);
    if (r.top < place.bottom && r.bottom > place.top && r.left >= place.right && r.left - 1 < limit) limit = r.left - 1;
  }
  const LONG wanted = place.left + extent.cx + 1;
  if (wanted <= limit) {
    SetWindowPos(label, nullptr, 0, 0, wanted - place.left, place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ReleaseDC(label, dc);
    return;
  }
  if (limit > place.right) {
    SetWindowPos(label, nullptr, 0, 0, limit - place.left, place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    client.right = limit - place.left;
  }
  LONG height = look.lfHeight < 0 ? -look.lfHeight : look.lfHeight;
  HFONT fitted = nullptr;
  for (LONG h = height * client.right / extent.cx + 1; h >= 6 && fitted == nullptr; --h) {
    HFONT candidate = DerivedFont(page, font, look.lfHeight < 0 ? -h : h, look.lfWeight);
    if (candidate == nullptr) break;
    old = SelectObject(dc, candidate);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, old);
    if (extent.cx <= client.right) fitted = candidate;
  }
  ReleaseDC(label, dc);
  if (fitted != nullptr) SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(fitted), TRUE);
}

// --- Fields and buttons ---

// A read-only path field with nothing in it says so, on a grey ground:
// black on the black page it was a Tab stop nobody could see.
LRESULT CALLBACK PathFieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  switch (message) {
    case WM_PAINT: {
      if (GetWindowTextLengthW(window) != 0) break;
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT r{};
      GetClientRect(window, &r);
      HBRUSH ground = CreateSolidBrush(RGB(0x30, 0x30, 0x30));
      FillRect(dc, &r, ground);
      DeleteObject(ground);
      HGDIOBJ old = SelectObject(dc, FontOf(window));
      SetTextColor(dc, RGB(0xB0, 0xB0, 0xB0));
      SetBkMode(dc, TRANSPARENT);
      r.left += 2;
      DrawTextW(dc, L"(none chosen)", -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (GetFocus() == window) {
        RECT focus{};
        GetClientRect(window, &focus);
        DrawFocusRect(dc, &focus);
      }
      SelectObject(dc, old);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      if (GetWindowTextLengthW(window) == 0) return 1;  // WM_PAINT fills it
      break;
    case WM_SETTEXT:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      InvalidateRect(window, nullptr, TRUE);
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, PathFieldProc, id);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK InForceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kInForce);
    RemoveWindowSubclass(window, InForceProc, id);
    return DefSubclassProc(window, message, wParam, lParam);
  }
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_PAINT && GetPropW(window, kInForce) != nullptr) {
    HDC dc = GetDC(window);
    RECT r{};
    GetClientRect(window, &r);
    InflateRect(&r, -2, -2);
    HBRUSH green = CreateSolidBrush(RGB(0x00, 0xB0, 0x00));
    for (int ring = 0; ring < 2; ++ring) {
      FrameRect(dc, &r, green);
      InflateRect(&r, -1, -1);
    }
    DeleteObject(green);
    ReleaseDC(window, dc);
  }
  return result;
}

// The slider's own tooltip: each text it is given becomes the value with
// its unit.
LRESULT CALLBACK DragTipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kTipOfSlider);
    RemovePropW(window, kSliderOfTip);
    RemoveWindowSubclass(window, DragTipProc, id);
    return DefSubclassProc(window, message, wParam, lParam);
  }
  const auto* tip = static_cast<const SliderTip*>(GetPropW(window, kTipOfSlider));
  HWND slider = static_cast<HWND>(GetPropW(window, kSliderOfTip));
  if ((message == TTM_UPDATETIPTEXTW || message == TTM_SETTOOLINFOW) && tip != nullptr && slider != nullptr &&
      lParam != 0) {
    TTTOOLINFOW tool = *reinterpret_cast<const TTTOOLINFOW*>(lParam);
    const auto position = static_cast<std::int32_t>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    const std::u16string text = SliderTooltip(*tip, position);
    tool.lpszText = const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(text.c_str()));
    return DefSubclassProc(window, message, wParam, reinterpret_cast<LPARAM>(&tool));
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

bool IsEllipsisButton(HWND window) {
  return lstrcmpiW(ClassOf(window).c_str(), WC_BUTTONW) == 0 && TextOf(window) == L"...";
}

}  // namespace

void PrepareControls(HWND page) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  std::vector<HWND> labels;
  for (HWND child : children)
    if (IsLabel(child)) labels.push_back(child);

  HFONT ellipsisFont = nullptr;
  for (HWND child : children) {
    const std::wstring name = ClassOf(child);
    if (lstrcmpiW(name.c_str(), WC_BUTTONW) == 0 || lstrcmpiW(name.c_str(), TRACKBAR_CLASSW) == 0)
      SetWindowSubclass(child, ButtonProc, 1, 0);
    if (lstrcmpiW(name.c_str(), WC_EDITW) == 0) {
      if ((StyleOf(child) & ES_NUMBER) != 0) SetWindowSubclass(child, NumberFieldProc, 1, 0);
      if ((StyleOf(child) & ES_READONLY) != 0) SetWindowSubclass(child, PathFieldProc, 1, 0);
    }
    if (IsBareCheckBox(child)) {
      if (HWND label = LabelBeside(child, labels)) {
        SetPropW(label, kBoxOfLabel, child);
        SetPropW(child, kLabelOfBox, label);
      }
    }
    if (IsEllipsisButton(child)) {
      // The dialog font's three dots are three pixels: bold and half again
      // as tall, they read as a button's caption.
      if (ellipsisFont == nullptr) {
        LOGFONTW look{};
        HFONT base = FontOf(child);
        if (base != nullptr && GetObjectW(base, sizeof look, &look) != 0)
          ellipsisFont = DerivedFont(page, base, look.lfHeight * 3 / 2, FW_BOLD);
      }
      if (ellipsisFont != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ellipsisFont), TRUE);
    }
  }
  for (HWND label : labels) {
    SetWindowSubclass(label, LabelProc, 1, 0);
    FitLabel(page, label);
  }
}

void ShowInForce(HWND button, bool inForce) {
  if (button == nullptr) return;
  SetWindowSubclass(button, InForceProc, 2, 0);
  if (inForce) {
    SetPropW(button, kInForce, reinterpret_cast<HANDLE>(1));
  } else {
    RemovePropW(button, kInForce);
  }
  SendMessageW(button, BM_SETSTATE, inForce ? TRUE : FALSE, 0);
  InvalidateRect(button, nullptr, TRUE);
}

void ShowUnitWhileDragging(HWND trackbar, const SliderTip* tip) {
  HWND own = reinterpret_cast<HWND>(SendMessageW(trackbar, TBM_GETTOOLTIPS, 0, 0));
  if (own == nullptr || tip == nullptr) return;
  SetPropW(own, kTipOfSlider, const_cast<SliderTip*>(tip));
  SetPropW(own, kSliderOfTip, trackbar);
  SetWindowSubclass(own, DragTipProc, 1, 0);
}

void ReleaseControls(HWND page) {
  auto* fonts = static_cast<std::vector<HFONT>*>(RemovePropW(page, kPageFonts));
  if (fonts == nullptr) return;
  for (HFONT font : *fonts) DeleteObject(font);
  delete fonts;
}

int IconSizeForScreen() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return MulDiv(16, dpi > 0 ? dpi : 96, 96);
}

}  // namespace belumira
