/*
 * Carries out the Template page's actions between its controls and the template store. An action
 * takes a name from the list or the Name box, passes it to the store, turns the outcome into a
 * status line and logs it. A successful save and every delete request then rebuild the list from
 * the store, so the page keeps no list of its own.
 */
#include "dialog/template_logic.h"

#include "base/log.h"
#include "dialog/resource_ids.h"
#include "settings/template_names.h"
#include "settings/value_text.h"

namespace belumira {

namespace {
// The label is joined to the name as it stands, so it must bring its own colon and space.
void LogName(const char* what, const std::u16string& name) { LOG_LINE((what + Utf8(name)).c_str()); }
}  // namespace

std::u16string SaveResultText(const StoreResult& result) {
  using Kind = StoreResult::Kind;
  switch (result.kind) {
    case Kind::kDone:
      // keptOld picks the wording that tells the user an earlier file was set aside.
      return result.keptOld ? u"Saved; the old file is in the Deleted folder" : u"Saved";
    case Kind::kBlankName:
      return u"Not saved: type a name first";
    case Kind::kNameRefused:
      switch (result.nameProblem) {
        case NameProblem::ForbiddenCharacter:
          return u"Not saved: a name can't hold \\ / : * ? \" < > |";
        case NameProblem::ReservedDevice:
          return u"Not saved: that name is a device's (CON, NUL, COM1...)";
        case NameProblem::TrailingDotOrSpace:
          return u"Not saved: a name can't end in a dot";
        case NameProblem::TooLong:
          return u"Not saved: the name is too long";
        case NameProblem::Empty:
          return u"Not saved: type a name first";
        case NameProblem::None:
          // Leaves only the inner switch, so a refusal without a stated problem falls to the
          // general text just below it.
          break;
      }
      return u"Not saved: that name can't be a file's";
    case Kind::kNoFolder:
      return u"Not saved: the template folder can't be made";
    case Kind::kOldNotKept:
      return u"Not saved: the old file couldn't be kept aside";
    case Kind::kNotFound:
    case Kind::kFailed:
      // Both kinds share the general write failure after the switch.
      break;
  }
  return u"Not saved: the file couldn't be written";
}

std::u16string DeleteResultText(const StoreResult& result) {
  switch (result.kind) {
    case StoreResult::Kind::kDone:
      return u"Deleted; the file is in the Deleted folder";
    case StoreResult::Kind::kNotFound:
      return u"Not deleted: the file is gone already";
    default:
      // Covers every remaining kind, a refused name included, so a new kind reads as a failed move
      // until it gets its own case.
      return u"Not deleted: the file couldn't be moved";
  }
}

void TemplateLogic::RefreshTemplateList(PageControls& controls) {
  // Cleared first, or each refresh would add the names again below the old ones.
  controls.ClearList(IDC_TEMPLATE_LIST);
  for (const std::u16string& name : m_store.RefreshTemplateList()) controls.AddListItem(IDC_TEMPLATE_LIST, name);
}

void TemplateLogic::LoadSelectedTemplate(PageControls& controls) {
  const int selected = controls.SelectedListItem(IDC_TEMPLATE_LIST);
  // A negative index means nothing is selected; the status line keeps its earlier text.
  if (selected < 0) return;
  const std::u16string name = controls.ListItemText(IDC_TEMPLATE_LIST, selected);
  if (m_store.LoadTemplate(name)) {
    controls.SetText(IDC_TEMPLATE_STATUS, u"Loaded");
    LogName("Template loaded: ", name);
  } else {
    controls.SetText(IDC_TEMPLATE_STATUS, u"Not loaded: the file can't be read");
    LogName("Template not loaded: ", name);
  }
}

void TemplateLogic::ShowSelectedName(PageControls& controls) {
  const int selected = controls.SelectedListItem(IDC_TEMPLATE_LIST);
  if (selected < 0) return;
  controls.SetText(IDC_TEMPLATE_NAME, controls.ListItemText(IDC_TEMPLATE_LIST, selected));
}

void TemplateLogic::SaveTemplate(PageControls& controls) {
  const std::u16string text = controls.Text(IDC_TEMPLATE_NAME, kNameChars);
  const std::u16string name = TrimTemplateName(text);
  // The store gets the text as typed; the trimmed name serves only the blank check and the log
  // here.
  const StoreResult result = m_store.SaveTemplate(text);
  controls.SetText(IDC_TEMPLATE_STATUS, SaveResultText(result));
  // The status is already set by now, so a blank name still gets its message.
  if (name.empty()) return;  // nothing to log
  if (!result) {
    LogName("Template not saved: ", name);
    // A failed save leaves the list as it was.
    return;
  }
  LogName("Template saved: ", name);
  RefreshTemplateList(controls);
}

void TemplateLogic::DeleteSelectedTemplate(PageControls& controls) {
  const int selected = controls.SelectedListItem(IDC_TEMPLATE_LIST);
  if (selected >= 0) {
    // Only a listed name, as listed: never the Name box's text.
    const std::u16string name = controls.ListItemText(IDC_TEMPLATE_LIST, selected);
    const StoreResult result = m_store.DeleteTemplate(name);
    controls.SetText(IDC_TEMPLATE_STATUS, DeleteResultText(result));
    if (result) {
      LogName("Template deleted: ", name);
    } else {
      LogName("Template not deleted: ", name);
    }
  }
  // Runs on every path, even with no selection or after a failed delete. If the file was gone
  // already, the refresh also drops its row once the store no longer reports it.
  controls.SetText(IDC_TEMPLATE_NAME, u"");
  RefreshTemplateList(controls);
}

}  // namespace belumira
