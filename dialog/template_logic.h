#pragma once
// What the "Template" page does with its controls and the template store:
// the sorted list of saved templates, the Name box, Load (also a double
// click), Save and Delete. The store keeps the name of the last template
// this page loaded; OnDXInit applies it again after a device change.
//
// Threads: the settings window's thread only (the store's reapply runs on
// the drawing thread and reads the name under the store's lock).
#include <string>

#include "dialog/page_controls.h"
#include "settings/template_store.h"

namespace belumira {

// What the status text under the list says after a save or a delete.
std::u16string SaveResultText(const StoreResult& result);
std::u16string DeleteResultText(const StoreResult& result);

class TemplateLogic {
 public:
  // What the Name box hands over.
  static constexpr std::size_t kNameChars = 255;

  explicit TemplateLogic(TemplateStore& store) : m_store(store) {}

  void RefreshTemplateList(PageControls& controls);
  // Load, and a double click on an entry: the selected entry, exactly as
  // listed (a file " x.qtp" is listed as " x" and loads " x").
  void LoadSelectedTemplate(PageControls& controls);
  void ShowSelectedName(PageControls& controls);
  // Replaces a template of the same name without asking; the old file goes
  // into the Deleted folder. The status text says what happened, a refused
  // name included.
  void SaveTemplate(PageControls& controls);
  // Moves the selected entry's file into the Deleted folder without asking;
  // without a selection nothing is deleted. The Name box is emptied and the
  // list rebuilt.
  void DeleteSelectedTemplate(PageControls& controls);

 private:
  TemplateStore& m_store;
};

}  // namespace belumira
