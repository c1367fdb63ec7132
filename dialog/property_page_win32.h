#pragma once
// A small window framework of our own for the settings sheet: a property
// page object owns its page record and receives its window's messages. The
// page callback registers the object for the creating thread; the common
// dialog procedure attaches it to the window being created, on its first
// message, and detaches it when the window goes. The page's own handlers
// and its choosers run behind the sheet's PageHandlerGate.
//
// Threads: everything runs on the sheet's thread, except Window(), which any
// thread may read (to post to the page).
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "dialog/choosers.h"
#include "dialog/page_controls.h"
#include "dialog/page_handler_gate.h"

namespace belumira {

class PropertyPage;

// The page's controls by id, through the page window.
class DialogControls final : public PageControls {
 public:
  explicit DialogControls(PropertyPage& page) : m_page(page) {}
  void SetTrackbarRange(int id, std::int32_t min, std::int32_t max) override;
  void SetTrackbarPos(int id, std::int32_t position) override;
  std::int32_t TrackbarPos(int id) const override;
  void SetCheck(int id, bool checked) override;
  bool Checked(int id) const override;
  void SetText(int id, const std::u16string& text) override;
  std::u16string Text(int id, std::size_t maxChars) const override;
  void Enable(int id, bool enabled) override;
  void SelectAll(int id) override;
  void RepaintSwatch(int id) override;
  void SetTooltip(int id, const std::u16string& text) override;
  void ClearList(int id) override;
  void AddListItem(int id, const std::u16string& text) override;
  void SelectListItem(int id, int index) override;
  int SelectedListItem(int id) const override;
  std::u16string ListItemText(int id, int index) const override;
  void MakeDropDownTall(int id, int clientHeight) override;

 private:
  HWND Item(int id) const;
  // A drop-down list (combo box) rather than a list box.
  bool IsCombo(int id) const;
  PropertyPage& m_page;
  HWND m_tooltip = nullptr;  // owned by the page window, goes with it
};

// The system's own choosers, owned by the page's control that asked.
class SystemChoosers final : public Choosers {
 public:
  explicit SystemChoosers(PropertyPage& page) : m_page(page) {}
  std::optional<std::uint32_t> PickColor(int ownerId, std::uint32_t initial) override;
  std::optional<FontChoice> PickFont(int ownerId, const FontChoice& initial) override;
  std::optional<std::u16string> PickFile(int ownerId, const std::vector<FileFilter>& filters,
                                         const std::u16string& defaultExtension, std::size_t maxChars) override;
  std::optional<std::u16string> PickFolder(int ownerId, const std::u16string& title) override;

 private:
  HWND Owner(int ownerId) const;
  PropertyPage& m_page;
};

class PropertyPage {
 public:
  PropertyPage(HINSTANCE instance, PageHandlerGate& gate, int templateId, const wchar_t* title);
  PropertyPage(const PropertyPage&) = delete;
  PropertyPage& operator=(const PropertyPage&) = delete;
  virtual ~PropertyPage() = default;

  // The page's handle for the sheet; null when the system refused it.
  HPROPSHEETPAGE CreateHandle();
  HWND Window() const { return m_window.load(); }
  // Posted to a page the sheet has just made active: it takes the focus.
  static constexpr UINT kTakeFocusMessage = WM_APP + 0x40;
  // White text on black, as the sheet.
  static INT_PTR ColorWhiteOnBlack(HDC dc);

 protected:
  // The page's messages. True when handled, with the dialog procedure's
  // answer in result.
  virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
  // After the window's last message; nothing by default.
  virtual void OnFinalMessage() {}

  virtual void OnInitDialog() {}
  virtual void OnSetActive() {}
  virtual void OnTrackbar(int id) {}
  virtual void OnCommand(int id, int code) {}
  // The Image, Movie and Template pages paint their buttons' surround grey.
  virtual bool GreyButtons() const { return false; }

  // Makes the control a swatch that paints *color (0x00BBGGRR) over its client area.
  void MakeSwatch(int id, const std::uint32_t* color);

  DialogControls m_controls{*this};

 private:
  SystemChoosers m_systemChoosers{*this};

 protected:
  // The system's, behind the sheet's gate.
  GatedChoosers m_choosers;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static UINT CALLBACK PageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);
  bool Route(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
  bool RouteToPage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
  // The page's first tab stop, unless the focus is on it or on the tabs.
  void TakeFocus();

  PageHandlerGate& m_gate;
  std::wstring m_title;
  PROPSHEETPAGEW m_record{};
  std::atomic<HWND> m_window{nullptr};
};

}  // namespace belumira
