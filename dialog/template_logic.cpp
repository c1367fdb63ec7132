#include "dialog/template_logic.h"

#include "base/log.h"
#include "dialog/resource_ids.h"
#include "settings/template_names.h"
#include "settings/value_text.h"

namespace belumira {

namespace {
void LogName(const char* what, const std::u16string& name) { LOG_LINE((what + Utf8(name)).c_str()); }
}  // namespace

void TemplateLogic::RefreshTemplateList(PageControls& controls) {
  controls.ClearList(IDC_TEMPLATE_LIST);
  for (const std::u16string& name : m_store.RefreshTemplateList()) controls.AddListItem(IDC_TEMPLATE_LIST, name);
}

void TemplateLogic::LoadSelectedTemplate(PageControls& controls) {
  const int selected = controls.SelectedListItem(IDC_TEMPLATE_LIST);
  if (selected < 0) return;
  const std::u16string name = controls.ListItemText(IDC_TEMPLATE_LIST, selected);
  if (m_store.LoadTemplate(name)) {
    LogName("Template loaded: ", name);
  } else {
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
  if (name.empty()) return;  // a blank name saves nothing, silently
  if (!m_store.SaveTemplate(text)) {
    LogName("Template not saved: ", name);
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
    if (m_store.DeleteTemplate(name)) {
      LogName("Template deleted: ", name);
    } else {
      LogName("Template not deleted: ", name);
    }
  }
  controls.SetText(IDC_TEMPLATE_NAME, u"");
  RefreshTemplateList(controls);
}

}  // namespace belumira
