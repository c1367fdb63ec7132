#include "dialog/properties_dialog_win32.h"

#include <commctrl.h>

#include <cstring>

#include "base/log.h"

namespace belumira {

namespace {
// The sheet PropertySheetW is making on this thread, for its callback.
thread_local PropertiesDialog* t_sheetBeingCreated = nullptr;
constexpr wchar_t kSheetProperty[] = L"BelumiraPropertiesDialog";
// How long a destroy handed to the sheet's thread may take, a wait for a
// page's chooser to close included. That thread serves its messages also
// inside a chooser's modal loop; a thread that does not answer in this time
// is stuck.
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

// Every window of this thread that the sheet owns, directly or through
// another: the choosers its pages opened, and what a chooser opened itself.
struct OwnedWindows {
  HWND sheet;
  int closed = 0;
};

BOOL CALLBACK CloseOwnedBy(HWND window, LPARAM found) {
  auto* owned = reinterpret_cast<OwnedWindows*>(found);
  for (HWND owner = GetWindow(window, GW_OWNER); owner != nullptr; owner = GetWindow(owner, GW_OWNER)) {
    if (owner != owned->sheet) continue;
    // As the user's close box: the chooser ends its modal loop and answers
    // "cancelled".
    PostMessageW(window, WM_CLOSE, 0, 0);
    ++owned->closed;
    break;
  }
  return TRUE;
}

}  // namespace

PropertiesDialog::CommonControls::CommonControls() {
  // Trackbars, tabs and the sheet's classes, before any page is made.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&classes);
}

PropertiesDialog::PropertiesDialog(HINSTANCE instance, const DialogObjects& objects)
    : m_handlersDone(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_box(instance, m_gate, objects.ticker),
      m_text(instance, m_gate, objects.ticker, objects.tickerRequests),
      m_background(instance, m_gate, objects.imageFrame),
      m_capture(instance, m_gate, objects.cameraFrame, objects.invZOrder),
      m_template(instance, m_gate, objects.templates),
      m_movie(instance, m_gate, objects.movieFrame) {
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
  m_sheetProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SheetProc)));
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
      return OnDestroyRequest(window, wParam == 1);
    // Enter and Escape reach the sheet as its hidden OK and Cancel: the
    // system's sheet would finish (no current page any more) and a host
    // following the modeless pattern would destroy it. Nothing happens.
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) return 0;
      return CallWindowProcW(m_sheetProc, window, message, wParam, lParam);
    // The close box and Alt+F4 hide the window, as a closed window looks;
    // the sheet lives on and the host shows it again when it wants.
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) != SC_CLOSE) return CallWindowProcW(m_sheetProc, window, message, wParam, lParam);
      ShowWindow(window, SW_HIDE);
      return 0;
    case WM_CLOSE:
      ShowWindow(window, SW_HIDE);
      return 0;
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

LRESULT PropertiesDialog::OnDestroyRequest(HWND window, bool deleteAfter) {
  if (!m_gate.Close()) {
    OwnedWindows owned{window};
    EnumThreadWindows(GetCurrentThreadId(), CloseOwnedBy, reinterpret_cast<LPARAM>(&owned));
    LOG_LINE(owned.closed != 0 ? "Properties dialog chooser open, closing it first"
                               : "Properties dialog page busy, destroy waits for it");
    return kHandlerRunning;
  }
  ::DestroyWindow(window);
  if (deleteAfter) delete this;  // nothing of this object is touched after
  return kDestroyed;
}

void PropertiesDialog::OnHandlersDone() {
  if (m_handlersDone.Valid()) SetEvent(m_handlersDone.Get());
  // Served once the handler has unwound to a message loop.
  if (m_deleteWhenDestroyed)
    if (HWND window = m_window.load()) PostMessageW(window, kDestroyRequest, 1, 0);
}

SettingsDialog::Destroy PropertiesDialog::DestroyWindow() {
  HWND window = m_window.load();
  if (window == nullptr) return Destroy::kDone;
  if (!IsWindow(window)) {
    m_window = nullptr;  // its thread has ended and taken it along
    return Destroy::kDone;
  }
  if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return DestroyFromOtherThread(window);
  // A handler below us on this thread's stack is inside a chooser: it
  // cannot return before we do, so the window goes after it, and this
  // object with it.
  if (OnDestroyRequest(window, false) == kHandlerRunning) {
    m_deleteWhenDestroyed = true;
    return Destroy::kWhenHandlerReturns;
  }
  if (IsWindow(window)) return Destroy::kNotAnswered;
  m_window = nullptr;
  return Destroy::kDone;
}

SettingsDialog::Destroy PropertiesDialog::DestroyFromOtherThread(HWND window) {
  // Only the owning thread may destroy a window: hand it over and wait,
  // again while a page's handler there is inside a chooser, until it has
  // returned (never past the one time limit).
  const DWORD start = GetTickCount();
  const auto left = [start] {
    const DWORD spent = GetTickCount() - start;
    return spent < kDestroyTimeoutMs ? kDestroyTimeoutMs - spent : 0;
  };
  for (;;) {
    DWORD_PTR answer = 0;
    const DWORD wait = left();
    if (wait == 0 || SendMessageTimeoutW(window, kDestroyRequest, 0, 0, SMTO_NORMAL, wait, &answer) == 0) {
      if (!IsWindow(window)) break;
      LOG_LINE_HEX("Properties dialog window thread did not answer, error", GetLastError());
      // The caller lets go of this object: should the thread come back,
      // the window goes then, and this object with it.
      m_deleteWhenDestroyed = true;
      PostMessageW(window, kDestroyRequest, 1, 0);
      return Destroy::kNotAnswered;
    }
    if (answer != static_cast<DWORD_PTR>(kHandlerRunning)) break;
    if (m_handlersDone.Valid()) {
      WaitForSingleObject(m_handlersDone.Get(), left());
    } else {
      Sleep(10);  // without the event, a short pause before asking again
    }
  }
  if (IsWindow(window)) return Destroy::kNotAnswered;
  m_window = nullptr;
  return Destroy::kDone;
}

std::unique_ptr<SettingsDialog> MakeWin32SettingsDialog(HINSTANCE instance, const DialogObjects& objects) {
  return std::make_unique<PropertiesDialog>(instance, objects);
}

}  // namespace belumira
