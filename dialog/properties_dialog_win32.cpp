#include "dialog/properties_dialog_win32.h"

#include <commctrl.h>

#include <cstring>

#include "base/log.h"

namespace belumira {

namespace {
// The sheet PropertySheetW is making on this thread, for its callback.
thread_local PropertiesDialog* t_sheetBeingCreated = nullptr;
constexpr wchar_t kSheetProperty[] = L"BelumiraPropertiesDialog";
// How long a destroy handed to the sheet's thread may take. That thread
// serves its messages also inside a chooser's modal loop; a thread that
// does not answer in this time is stuck.
constexpr UINT kDestroyTimeoutMs = 10000;

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PROPSHEETHEADERW) == 52, "the basic sheet header");
#endif

void HideOkAndCancel(HWND sheet) {
  for (int id : {IDOK, IDCANCEL})
    if (HWND button = GetDlgItem(sheet, id)) ShowWindow(button, SW_HIDE);
}

// The dialog template's style, in either layout: DLGTEMPLATEEX starts with
// version 1 and signature 0xFFFF.
void ClearVisibleStyle(void* dialogTemplate) {
  auto* words = static_cast<WORD*>(dialogTemplate);
  if (words[0] == 1 && words[1] == 0xFFFF) {
    // dlgVer, signature, helpID, exStyle, then style.
    DWORD style;
    std::memcpy(&style, reinterpret_cast<BYTE*>(dialogTemplate) + 12, sizeof style);
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(reinterpret_cast<BYTE*>(dialogTemplate) + 12, &style, sizeof style);
  } else {
    static_cast<DLGTEMPLATE*>(dialogTemplate)->style &= ~static_cast<DWORD>(WS_VISIBLE);
  }
}
}  // namespace

PropertiesDialog::CommonControls::CommonControls() {
  // Trackbars, tabs and the sheet's classes, before any page is made.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
}

PropertiesDialog::PropertiesDialog(HINSTANCE instance, const DialogObjects& objects)
    : m_box(instance, objects.ticker),
      m_text(instance, objects.ticker, objects.tickerRequests),
      m_background(instance, objects.imageFrame),
      m_capture(instance, objects.cameraFrame),
      m_template(instance, objects.ticker, objects.imageFrame, objects.cameraFrame),
      m_movie(instance, objects.movieFrame) {
  m_header.dwSize = sizeof m_header;
  m_header.dwFlags = PSH_USECALLBACK | PSH_NOAPPLYNOW | PSH_MODELESS;
  m_header.hwndParent = nullptr;
  // No caption: an empty one, as a null one reads "Properties for %s" in
  // some versions of the common controls.
  m_header.pszCaption = L"";
  m_header.hInstance = instance;
  m_header.nStartPage = 0;
  m_header.pfnCallback = SheetCallback;
  // Tab order.
  for (PropertyPage* page : {static_cast<PropertyPage*>(&m_text), static_cast<PropertyPage*>(&m_box),
                             static_cast<PropertyPage*>(&m_background), static_cast<PropertyPage*>(&m_capture),
                             static_cast<PropertyPage*>(&m_movie), static_cast<PropertyPage*>(&m_template)}) {
    HPROPSHEETPAGE handle = page->CreateHandle();
    if (handle == nullptr) continue;  // left out
    try {
      m_pageHandles.push_back(handle);
    } catch (...) {
      DestroyPropertySheetPage(handle);
    }
  }
}

PropertiesDialog::~PropertiesDialog() {
  // The pages go in reverse member order with the members; handles the
  // system never took are ours.
  FreePageHandles();
}

void PropertiesDialog::FreePageHandles() {
  for (HPROPSHEETPAGE handle : m_pageHandles) DestroyPropertySheetPage(handle);
  m_pageHandles.clear();
}

void* PropertiesDialog::Create() {
  m_header.dwFlags |= PSH_MODELESS;
  m_header.nPages = static_cast<UINT>(m_pageHandles.size());
  m_header.phpage = m_pageHandles.data();
  t_sheetBeingCreated = this;
  const INT_PTR made = PropertySheetW(&m_header);
  t_sheetBeingCreated = nullptr;
  // The system owns the pages now, whether or not the sheet came up.
  m_pageHandles.clear();
  m_header.phpage = nullptr;
  if (made == 0 || made == -1) return nullptr;
  HWND sheet = reinterpret_cast<HWND>(made);
  if (m_window.load() == nullptr) Attach(sheet);
  return sheet;
}

int CALLBACK PropertiesDialog::SheetCallback(HWND window, UINT message, LPARAM lParam) {
  if (message == PSCB_PRECREATE) {
    // Hidden: the host decides where and when it shows the window.
    if (lParam != 0) ClearVisibleStyle(reinterpret_cast<void*>(lParam));
    return 0;
  }
  if (message == PSCB_INITIALIZED) {
    if (PropertiesDialog* sheet = t_sheetBeingCreated) {
      sheet->Attach(window);
      sheet->m_pageHandles.clear();
    }
  }
  HideOkAndCancel(window);
  return 0;
}

void PropertiesDialog::Attach(HWND window) {
  m_window = window;
  SetPropW(window, kSheetProperty, this);
  m_sheetProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SheetProc)));
}

LRESULT CALLBACK PropertiesDialog::SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* sheet = static_cast<PropertiesDialog*>(GetPropW(window, kSheetProperty));
  if (sheet == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return sheet->HandleMessage(window, message, wParam, lParam);
}

LRESULT PropertiesDialog::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORDLG:
      return static_cast<LRESULT>(PropertyPage::ColorWhiteOnBlack(reinterpret_cast<HDC>(wParam)));
    case kDestroyRequest:
      ::DestroyWindow(window);
      return 1;
    case WM_NCDESTROY: {
      // The last message: give the window back to the system's procedure
      // and let go of it.
      const WNDPROC original = m_sheetProc;
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      RemovePropW(window, kSheetProperty);
      m_window = nullptr;
      return CallWindowProcW(original, window, message, wParam, lParam);
    }
    default:
      return CallWindowProcW(m_sheetProc, window, message, wParam, lParam);
  }
}

bool PropertiesDialog::DestroyWindow() {
  HWND window = m_window.load();
  if (window == nullptr) return true;
  if (!IsWindow(window)) {
    m_window = nullptr;  // its thread has ended and taken it along
    return true;
  }
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    ::DestroyWindow(window);
  } else {
    // Only the owning thread may destroy a window; hand it over and wait.
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, kDestroyRequest, 0, 0, SMTO_NORMAL, kDestroyTimeoutMs, &answer) == 0 && IsWindow(window)) {
      LOG_LINE_HEX("Properties dialog window thread did not answer, error", GetLastError());
      return false;
    }
  }
  if (IsWindow(window)) return false;
  m_window = nullptr;
  return true;
}

std::unique_ptr<SettingsDialog> MakeWin32SettingsDialog(HINSTANCE instance, const DialogObjects& objects) {
  return std::make_unique<PropertiesDialog>(instance, objects);
}

}  // namespace belumira
