#pragma once
// What a settings page's logic does to its controls, by control id: the
// Windows page sends the messages; tests record them. SetText on an edit
// control runs the page's change handler before it returns, as the system's
// change notification does.
#include <cstdint>
#include <string>

namespace belumira {

class PageControls {
 public:
  virtual ~PageControls() = default;
  virtual void SetTrackbarRange(int id, std::int32_t min, std::int32_t max) = 0;
  virtual void SetTrackbarPos(int id, std::int32_t position) = 0;
  virtual std::int32_t TrackbarPos(int id) const = 0;
  virtual void SetCheck(int id, bool checked) = 0;
  virtual bool Checked(int id) const = 0;
  virtual void SetText(int id, const std::u16string& text) = 0;
  // At most maxChars characters of the control's text.
  virtual std::u16string Text(int id, std::size_t maxChars) const = 0;
  virtual void Enable(int id, bool enabled) = 0;
  // Selects the whole text of an edit control and scrolls the caret into view.
  virtual void SelectAll(int id) = 0;
  virtual void RepaintSwatch(int id) = 0;
  // The text shown when the pointer rests on the control, also while it is
  // disabled (a greyed control says why).
  virtual void SetTooltip(int id, const std::u16string& text) = 0;

  // List boxes and drop-down lists (a sorted list box places an entry
  // itself). Indexes count from 0; -1 is no selection.
  virtual void ClearList(int id) = 0;
  virtual void AddListItem(int id, const std::u16string& text) = 0;
  virtual void SelectListItem(int id, int index) = 0;
  virtual int SelectedListItem(int id) const = 0;
  virtual std::u16string ListItemText(int id, int index) const = 0;
  // A drop-down list's list part: clientHeight pixels tall.
  virtual void MakeDropDownTall(int id, int clientHeight) = 0;
};

}  // namespace belumira
