/*
 * Builds the pages of the settings sheet and sorts their control notifications. A LogicPage gets a
 * shape, with its template, title, click ids and swatch, and the live objects its logic works on.
 * Its base OnCommand forwards only BN_CLICKED from the listed ids, so a page with an edit field or
 * a combo box takes that control's id first and passes other ids down. The template page derives
 * from PropertyPage directly and routes its commands itself.
 */
#include "dialog/pages_win32.h"

#include "dialog/page_look_win32.h"
#include "dialog/resource_ids.h"

namespace belumira {

// --- Text properties ---

PropertiesPage_Text::PropertiesPage_Text(HINSTANCE instance, PageHandlerGate& gate, Ticker& ticker,
                                         TickerRequests& requests)
    : LogicPage(instance, gate,
                {IDD_TEXT_PROPERTIES,
                 L"Text properties",
                 {IDC_TEXT_FONT, IDC_TEXT_COLOR, IDC_TEXT_SEND, IDC_TEXT_CLEAR, IDC_TEXT_REVERSE, IDC_TEXT_STRICT,
                  IDC_TEXT_VERTICAL}},
                ticker, requests) {}

// The flag goes into the logic before the post, so the message's handler finds the new value. With
// no window nothing is posted, and the next set-active picks the flag up through the same
// m_logic.OnSetActive.
void PropertiesPage_Text::PostLoopLast(bool enabled) {
  m_logic.SetLoopLastEnabled(enabled);
  // Never sent: the caller is the host's drawing thread, and a send would
  // wait for the dialog's thread.
  if (HWND window = Window()) PostMessageW(window, kLoopLastMessage, 0, 0);
}

// RouteToPage asks here before its own cases, so false lets other messages go on to them.
bool PropertiesPage_Text::HandleMessage(UINT message, WPARAM, LPARAM, INT_PTR& result) {
  if (message != kLoopLastMessage) return false;
  m_logic.OnSetActive(m_controls);  // refresh, then enable or disable the field
  result = TRUE;
  return true;
}

void PropertiesPage_Text::OnCommand(int id, int code) {
  if (id != IDC_TEXT_LOOP_LAST) {
    LogicPage::OnCommand(id, code);
    return;
  }
  // An edit field sends EN_CHANGE at each change of its text and EN_KILLFOCUS when the user leaves
  // it, so a half-typed number reaches only the first handler.
  if (code == EN_CHANGE) m_logic.OnLoopLastChanged(m_controls);
  if (code == EN_KILLFOCUS) m_logic.OnLoopLastCommitted(m_controls);
}

// --- Text layout ---

PropertiesPage_Box::PropertiesPage_Box(HINSTANCE instance, PageHandlerGate& gate, Ticker& ticker)
    : LogicPage(instance, gate,
                {IDD_TEXT_LAYOUT,
                 L"Text layout",
                 {IDC_BOX_IMAGE, IDC_BOX_COLOR, IDC_BOX_BROWSE, IDC_BOX_PICK_COLOR, IDC_BOX_ASPECT},
                 IDC_BOX_SWATCH,
                 &PageValues().g_boxSwatchColor},
                ticker) {}

// --- Movie ---

PropertiesPage_Movie::PropertiesPage_Movie(HINSTANCE instance, PageHandlerGate& gate, DCFrame& frame)
    : LogicPage(instance, gate,
                {IDD_MOVIE,
                 L"Movie",
                 {IDC_MOVIE_ASPECT, IDC_MOVIE_COLORKEY, IDC_MOVIE_PICK_KEY},
                 IDC_MOVIE_SWATCH,
                 &PageValues().g_movieSwatchColor,
                 true},
                frame) {}

// --- Image ---

PropertiesPage_Background::PropertiesPage_Background(HINSTANCE instance, PageHandlerGate& gate, ImageFrame& frame)
    : LogicPage(instance, gate,
                {IDD_IMAGE,
                 L"Image",
                 {IDC_IMAGE_FILE, IDC_IMAGE_BROWSE, IDC_IMAGE_ASPECT, IDC_IMAGE_FOLDER_BROWSE, IDC_IMAGE_ROTATOR,
                  IDC_IMAGE_COLORKEY, IDC_IMAGE_PICK_KEY, IDC_IMAGE_NEXT},
                 IDC_IMAGE_SWATCH,
                 &PageValues().g_imageSwatchColor,
                 true},
                frame) {}

void PropertiesPage_Background::OnCommand(int id, int code) {
  // The period is an edit field, not a button: the base would drop its notifications, as it lets
  // only BN_CLICKED through.
  if (id != IDC_IMAGE_PERIOD) {
    LogicPage::OnCommand(id, code);
    return;
  }
  if (code == EN_CHANGE) m_logic.OnPeriodChanged(m_controls);
  if (code == EN_KILLFOCUS) m_logic.OnPeriodCommitted(m_controls);
}

// --- Camera ---

namespace {
HICON LoadPageIcon(HINSTANCE module, int id) {
  // From the module the loader gave us: a renamed DLL keeps its icons. 16
  // pixels at 96 DPI, as large again as the screen's resolution is.
  const int size = IconSizeForScreen();
  // Loaded without LR_SHARED, so the icon belongs to the caller and must be destroyed by it; a
  // failed load gives null.
  return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}
}  // namespace

PropertiesPage_Capture::PropertiesPage_Capture(HINSTANCE instance, PageHandlerGate& gate, CaptureFrame& frame,
                                               std::atomic<std::int32_t>& invZOrder)
    : LogicPage(instance, gate,
                {IDD_CAMERA,
                 L"Camera",
                 {IDC_CAMERA_PLAY, IDC_CAMERA_PAUSE, IDC_CAMERA_STOP, IDC_CAMERA_FLIP_X, IDC_CAMERA_FLIP_Y,
                  IDC_CAMERA_ASPECT, IDC_CAMERA_FRONT}},
                frame, invZOrder),
      m_stopIcon(LoadPageIcon(instance, IDI_STOP)),
      m_playIcon(LoadPageIcon(instance, IDI_PLAY)),
      m_pauseIcon(LoadPageIcon(instance, IDI_PAUSE)) {}

PropertiesPage_Capture::~PropertiesPage_Capture() {
  // BM_SETIMAGE does not hand the icon over to the button, so the page frees its own. An icon that
  // failed to load is null and passed over.
  for (HICON icon : {m_stopIcon, m_playIcon, m_pauseIcon})
    if (icon != nullptr) DestroyIcon(icon);
}

void PropertiesPage_Capture::OnSetActive() {
  // This override replaces the base's set-active, so it must refresh the controls itself before it
  // sets the icons.
  m_logic.Refresh(m_controls);
  const std::pair<int, HICON> icons[] = {
      {IDC_CAMERA_STOP, m_stopIcon}, {IDC_CAMERA_PLAY, m_playIcon}, {IDC_CAMERA_PAUSE, m_pauseIcon}};
  for (const auto& [id, icon] : icons)
    SendDlgItemMessageW(Window(), id, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void PropertiesPage_Capture::OnCommand(int id, int code) {
  if (id != IDC_CAMERA_DEVICE) {
    LogicPage::OnCommand(id, code);
    return;
  }
  // CBN_SELCHANGE comes from the user's choice and not from CB_SETCURSEL, so filling the box from
  // code does not end up here.
  if (code == CBN_SELCHANGE) m_logic.OnDeviceChanged(m_controls);
}

// --- Template ---

PropertiesPage_Template::PropertiesPage_Template(HINSTANCE instance, PageHandlerGate& gate, TemplateStore& store)
    : PropertyPage(instance, gate, IDD_TEMPLATE, L"Template"), m_store(store), m_logic(store) {}

void PropertiesPage_Template::OnCommand(int id, int code) {
  // The list is settled first and returns, so its codes never reach the button branch. A selection
  // only shows the template's name; a double click loads it.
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
