#include "dialog/pages_win32.h"

#include "dialog/resource_ids.h"

namespace belumira {

// --- Text properties ---

PropertiesPage_Text::PropertiesPage_Text(HINSTANCE instance, Ticker& ticker, TickerRequests& requests)
    : PropertyPage(instance, IDD_TEXT_PROPERTIES, L"Text properties"), m_logic(ticker, requests) {}

void PropertiesPage_Text::PostLoopLast(bool enabled) {
  m_logic.SetLoopLastEnabled(enabled);
  // Never sent: the caller is the host's drawing thread, and a send would
  // wait for the dialog's thread.
  if (HWND window = Window()) PostMessageW(window, kLoopLastMessage, 0, 0);
}

bool PropertiesPage_Text::HandleMessage(UINT message, WPARAM, LPARAM, INT_PTR& result) {
  if (message != kLoopLastMessage) return false;
  m_logic.OnSetActive(m_controls);  // refresh, then enable or disable the field
  result = TRUE;
  return true;
}

void PropertiesPage_Text::OnCommand(int id, int code) {
  if (id == IDC_TEXT_LOOP_LAST) {
    if (code == EN_CHANGE) m_logic.OnLoopLastChanged(m_controls);
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_TEXT_FONT:
    case IDC_TEXT_COLOR:
    case IDC_TEXT_SEND:
    case IDC_TEXT_CLEAR:
    case IDC_TEXT_REVERSE:
    case IDC_TEXT_STRICT:
    case IDC_TEXT_VERTICAL:
      m_logic.OnClick(m_controls, m_choosers, id);
      break;
    default:
      break;
  }
}

// --- Text layout ---

PropertiesPage_Box::PropertiesPage_Box(HINSTANCE instance, Ticker& ticker)
    : PropertyPage(instance, IDD_TEXT_LAYOUT, L"Text layout"), m_logic(ticker) {}

void PropertiesPage_Box::OnInitDialog() { MakeSwatch(IDC_BOX_SWATCH, &g_boxSwatchColor); }

void PropertiesPage_Box::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_BOX_IMAGE:
    case IDC_BOX_COLOR:
    case IDC_BOX_BROWSE:
    case IDC_BOX_PICK_COLOR:
    case IDC_BOX_ASPECT:
      m_logic.OnClick(m_controls, m_choosers, id);
      break;
    default:
      break;
  }
}

// --- Movie ---

PropertiesPage_Movie::PropertiesPage_Movie(HINSTANCE instance, DCFrame& frame)
    : PropertyPage(instance, IDD_MOVIE, L"Movie"), m_logic(frame) {}

void PropertiesPage_Movie::OnInitDialog() { MakeSwatch(IDC_MOVIE_SWATCH, &g_movieSwatchColor); }

void PropertiesPage_Movie::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  if (id == IDC_MOVIE_ASPECT || id == IDC_MOVIE_COLORKEY || id == IDC_MOVIE_PICK_KEY)
    m_logic.OnClick(m_controls, m_choosers, id);
}

// --- Image, Camera, Template: shells ---

PropertiesPage_Background::PropertiesPage_Background(HINSTANCE instance, Frame& frame)
    : PropertyPage(instance, IDD_IMAGE, L"Image"), m_frame(frame) {}

namespace {
HICON LoadPageIcon(int id) {
  // The page's icons live in the plug-in's own module, found by its name.
  HMODULE module = GetModuleHandleW(L"BelumiraPlugin.dll");
  return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
}
}  // namespace

PropertiesPage_Capture::PropertiesPage_Capture(HINSTANCE instance, CaptureFrame& frame)
    : PropertyPage(instance, IDD_CAMERA, L"Camera"),
      m_frame(frame),
      m_stopIcon(LoadPageIcon(IDI_STOP)),
      m_playIcon(LoadPageIcon(IDI_PLAY)),
      m_pauseIcon(LoadPageIcon(IDI_PAUSE)) {}

PropertiesPage_Capture::~PropertiesPage_Capture() {
  for (HICON icon : {m_stopIcon, m_playIcon, m_pauseIcon})
    if (icon != nullptr) DestroyIcon(icon);
}

PropertiesPage_Template::PropertiesPage_Template(HINSTANCE instance, Ticker& ticker, Frame& imageFrame,
                                                 CaptureFrame& cameraFrame)
    : PropertyPage(instance, IDD_TEMPLATE, L"Template"), m_ticker(ticker), m_imageFrame(imageFrame), m_cameraFrame(cameraFrame) {}

}  // namespace belumira
