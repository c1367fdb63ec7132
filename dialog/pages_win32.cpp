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

// --- Image ---

PropertiesPage_Background::PropertiesPage_Background(HINSTANCE instance, Frame& frame)
    : PropertyPage(instance, IDD_IMAGE, L"Image"), m_logic(frame) {}

void PropertiesPage_Background::OnInitDialog() { MakeSwatch(IDC_IMAGE_SWATCH, &g_imageSwatchColor); }

void PropertiesPage_Background::OnCommand(int id, int code) {
  if (id == IDC_IMAGE_PERIOD) {
    if (code == EN_CHANGE) m_logic.OnPeriodChanged(m_controls);
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_IMAGE_FILE:
    case IDC_IMAGE_BROWSE:
    case IDC_IMAGE_ASPECT:
    case IDC_IMAGE_FOLDER_BROWSE:
    case IDC_IMAGE_ROTATOR:
    case IDC_IMAGE_COLORKEY:
    case IDC_IMAGE_PICK_KEY:
    case IDC_IMAGE_NEXT:
      m_logic.OnClick(m_controls, m_choosers, id);
      break;
    default:
      break;
  }
}

// --- Camera ---

namespace {
HICON LoadPageIcon(HINSTANCE module, int id) {
  // From the module the loader gave us: a renamed DLL keeps its icons.
  return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
}
}  // namespace

PropertiesPage_Capture::PropertiesPage_Capture(HINSTANCE instance, CaptureFrame& frame, std::atomic<std::int32_t>& invZOrder)
    : PropertyPage(instance, IDD_CAMERA, L"Camera"),
      m_logic(frame, invZOrder),
      m_stopIcon(LoadPageIcon(instance, IDI_STOP)),
      m_playIcon(LoadPageIcon(instance, IDI_PLAY)),
      m_pauseIcon(LoadPageIcon(instance, IDI_PAUSE)) {}

PropertiesPage_Capture::~PropertiesPage_Capture() {
  for (HICON icon : {m_stopIcon, m_playIcon, m_pauseIcon})
    if (icon != nullptr) DestroyIcon(icon);
}

void PropertiesPage_Capture::OnSetActive() {
  m_logic.Refresh(m_controls);
  const std::pair<int, HICON> icons[] = {{IDC_CAMERA_STOP, m_stopIcon}, {IDC_CAMERA_PLAY, m_playIcon}, {IDC_CAMERA_PAUSE, m_pauseIcon}};
  for (const auto& [id, icon] : icons)
    SendDlgItemMessageW(Window(), id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void PropertiesPage_Capture::OnCommand(int id, int code) {
  if (id == IDC_CAMERA_DEVICE) {
    if (code == CBN_SELCHANGE) m_logic.OnDeviceChanged(m_controls);
    return;
  }
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_CAMERA_PLAY:
    case IDC_CAMERA_PAUSE:
    case IDC_CAMERA_STOP:
    case IDC_CAMERA_FLIP_X:
    case IDC_CAMERA_FLIP_Y:
    case IDC_CAMERA_ASPECT:
    case IDC_CAMERA_FRONT:
      m_logic.OnClick(m_controls, id);
      break;
    default:
      break;
  }
}

// --- Template ---

PropertiesPage_Template::PropertiesPage_Template(HINSTANCE instance, TemplateStore& store)
    : PropertyPage(instance, IDD_TEMPLATE, L"Template"), m_store(store), m_logic(store) {}

void PropertiesPage_Template::OnCommand(int id, int code) {
  if (id == IDC_TEMPLATE_LIST) {
    if (code == LBN_DBLCLK) m_logic.LoadSelectedTemplate(m_controls);
    if (code == LBN_SELCHANGE) m_logic.ShowSelectedName(m_controls);
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == IDC_TEMPLATE_LOAD) m_logic.LoadSelectedTemplate(m_controls);
  if (id == IDC_TEMPLATE_SAVE) m_logic.SaveTemplate(m_controls);
  if (id == IDC_TEMPLATE_DELETE) m_logic.DeleteSelectedTemplate(m_controls);
}

}  // namespace belumira
