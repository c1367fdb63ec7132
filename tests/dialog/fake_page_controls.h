/*
 * Replaces a page's controls and its choosers with plain data held in memory. The page logic
 * writes through the overridden methods into maps keyed by control id and reads its input back
 * from the same maps, which a test can also fill or inspect directly. Move and Toggle only change
 * a stored value; the test must call the page's handler afterwards. The choosers log each opening
 * with what they were offered, then hand out the answers the test has queued, oldest first.
 */
#pragma once
// The controls of one page as plain values, recording what the page logic
// did; SetText on the "Loop last" field runs the handler it is given, as the
// system's change notification does.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dialog/choosers.h"
#include "dialog/page_controls.h"

namespace belumira::dialogtest {

// The const getters look an id up without inserting it, so asking about an untouched control
// leaves no trace and gives 0, false, an empty text or -1. ListItemText is the exception: it
// throws for an unknown id or index.
class FakeControls : public belumira::PageControls {
 public:
  void SetTrackbarRange(int id, std::int32_t min, std::int32_t max) override { ranges[id] = {min, max}; }
  void SetTrackbarPos(int id, std::int32_t position) override {
    // A trackbar keeps its position inside its range.
    auto range = ranges.find(id);
    // With a range of 0..100 a position of 130 is stored as 100 and -5 as 0. An id whose range was
    // never set keeps the position as given.
    if (range != ranges.end()) position = std::max(range->second.first, std::min(range->second.second, position));
    positions[id] = position;
  }
  std::int32_t TrackbarPos(int id) const override { return positions.count(id) ? positions.at(id) : 0; }
  void SetCheck(int id, bool checked) override { checks[id] = checked; }
  bool Checked(int id) const override { return checks.count(id) ? checks.at(id) : false; }
  // The text is stored before the handler runs, so a handler that reads the field sees the new
  // value, and it finishes before SetText returns. A handler that sets the same field's text every
  // time would call itself without end.
  void SetText(int id, const std::u16string& text) override {
    texts[id] = text;
    ++textWrites[id];
    if (auto handler = onChange.find(id); handler != onChange.end()) handler->second();
  }
  // maxChars counts UTF-16 units; a shorter text comes back whole.
  std::u16string Text(int id, std::size_t maxChars) const override {
    const std::u16string text = texts.count(id) ? texts.at(id) : std::u16string();
    return text.substr(0, maxChars);
  }
  void Enable(int id, bool enabled) override { enabledState[id] = enabled; }
  void SelectAll(int id) override { selectedAll.push_back(id); }
  void RepaintSwatch(int id) override { ++repaints[id]; }
  void SetTooltip(int id, const std::u16string& text) override { tooltips[id] = text; }
  void SetPushed(int id, bool isPushed) override { pushed[id] = isPushed; }
  // The selection goes with the entries, because its index would no longer point at anything.
  void ClearList(int id) override {
    lists[id].clear();
    selection[id] = -1;
  }
  void AddListItem(int id, const std::u16string& text) override {
    auto& items = lists[id];
    // The end is the place for an unsorted list. In a sorted one the entry goes before the first
    // that is greater: "Bold" added to "Arial", "courier" lands between them, and an entry equal
    // to one already there goes after it.
    auto at = items.end();
    // A sorted list box places the entry by its text, without regard to case.
    if (sortedLists.count(id))
      at = std::find_if(items.begin(), items.end(),
                        [&](const std::u16string& item) { return Folded(text) < Folded(item); });
    items.insert(at, text);
  }
  // An index outside the list means no selection: with two entries, 2 is stored as -1. The entries
  // must therefore be added before one is selected.
  void SelectListItem(int id, int index) override {
    selection[id] = index >= 0 && index < static_cast<int>(lists[id].size()) ? index : -1;
  }
  int SelectedListItem(int id) const override { return selection.count(id) ? selection.at(id) : -1; }
  // A negative index becomes a huge unsigned one in the cast, so it throws like any other index
  // past the end.
  std::u16string ListItemText(int id, int index) const override {
    return lists.at(id).at(static_cast<std::size_t>(index));
  }
  void MakeDropDownTall(int id, int clientHeight) override { dropDownHeights[id] = clientHeight; }

  // What a user does: move a trackbar, click a check box.
  void Move(int id, std::int32_t position) { SetTrackbarPos(id, position); }
  // Changes the check only; the page hears of it when the test sends the click.
  void Toggle(int id) { checks[id] = !Checked(id); }

  std::map<int, std::pair<std::int32_t, std::int32_t>> ranges;
  std::map<int, std::int32_t> positions;
  std::map<int, bool> checks;
  std::map<int, std::u16string> texts;
  // Counts SetText calls, so a test can show that a field was never written. Text put straight
  // into texts is not counted and runs no handler.
  std::map<int, int> textWrites;
  std::map<int, bool> enabledState;
  std::vector<int> selectedAll;
  std::map<int, int> repaints;
  std::map<int, std::u16string> tooltips;
  std::map<int, bool> pushed;
  std::map<int, std::vector<std::u16string>> lists;
  std::map<int, int> selection;
  // An id must be put in here before its entries are added, since those already in the list are
  // not sorted again.
  std::set<int> sortedLists;
  std::map<int, int> dropDownHeights;

  // Lowers A to Z only; other characters are compared by their code units.
  static std::u16string Folded(std::u16string text) {
    for (char16_t& c : text)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
  }
  std::map<int, std::function<void()>> onChange;
};

// Answers queued by the test; a chooser opened with no answer queued is a
// test failure (recorded) and answers "cancel".
class FakeChoosers : public belumira::Choosers {
 public:
  // The opening is logged before an answer is looked for, so a cancelled or unanswered chooser is
  // recorded too.
  std::optional<std::uint32_t> PickColor(int ownerId, std::uint32_t initial) override {
    opened.push_back("color");
    colorInitial = initial;
    return Take(colors);
  }
  std::optional<belumira::FontChoice> PickFont(int ownerId, const belumira::FontChoice& initial) override {
    opened.push_back("font");
    fontInitial = initial;
    return Take(fonts);
  }
  // The length limit is recorded for the test to check; it is not applied to the queued answer.
  std::optional<std::u16string> PickFile(int ownerId, const std::vector<belumira::FileFilter>& filters,
                                         const std::u16string& defaultExtension, std::size_t maxChars) override {
    opened.push_back("file");
    fileFilters = filters;
    fileDefaultExtension = defaultExtension;
    fileMaxChars = maxChars;
    return Take(files);
  }
  std::optional<std::u16string> PickFolder(int ownerId, const std::u16string& title) override {
    opened.push_back("folder");
    return Take(folders);
  }

  // nullopt in a queue: the user cancels.
  std::vector<std::optional<std::uint32_t>> colors;
  std::vector<std::optional<belumira::FontChoice>> fonts;
  std::vector<std::optional<std::u16string>> files;
  std::vector<std::optional<std::u16string>> folders;

  std::vector<std::string> opened;
  // Starts away from 0, so a test that expects an initial colour of 0 also proves that the chooser
  // was opened.
  std::uint32_t colorInitial = 0xDEADBEEF;
  belumira::FontChoice fontInitial;
  std::vector<belumira::FileFilter> fileFilters;
  std::u16string fileDefaultExtension;
  std::size_t fileMaxChars = 0;
  // Nothing here stops the test when this rises; a test that cares must check that it is still 0.
  int unanswered = 0;

 private:
  // An empty optional in the queue and an empty queue both come out as "cancel", but only the
  // second is counted as unanswered.
  template <typename T>
  std::optional<T> Take(std::vector<std::optional<T>>& queue) {
    if (queue.empty()) {
      ++unanswered;
      return std::nullopt;
    }
    // Copied before the erase, which destroys the front element.
    auto answer = queue.front();
    queue.erase(queue.begin());
    return answer;
  }
};

}  // namespace belumira::dialogtest
