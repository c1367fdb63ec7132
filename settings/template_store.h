#pragma once
// The template files: one folder under the user's documents folder, a file
// per template, named after it. Save, list, load and delete take plain values
// (the Name box's text, a listed name) and hand back plain values (the names),
// so the Template page only moves them between its controls and here.
//
// Threads: save, load, delete and the list run on the settings dialog's
// thread; Reapply runs on the drawing thread (OnDXInit). Each operation has
// its own document; m_templateName is shared between the two threads and
// guarded by m_nameLock (a leaf lock, never held across a load).
#include <memory>
#include <string>
#include <vector>

#include "base/thread_annotations.h"
#include "settings/base_config.h"
#include "settings/dom.h"
#include "settings/template_files.h"

namespace belumira {

// The three sections of a parsed template, applied to the targets: the
// document element's first three element children, by position. False, with
// nothing applied, when one is missing (logged).
bool ApplyTemplateDocument(DomDocument& document, const TemplateTargets& targets, ColorKeyWait wait);

class TemplateStore {
 public:
  // Without files every operation fails (logged): no folder is known.
  TemplateStore(std::shared_ptr<TemplateFiles> files, DomFactory dom, TemplateTargets targets);

  // "<documents>\VirtualDJ\Plugins\VideoEffect\Belumira"; empty when the
  // documents folder is unknown.
  std::u16string TemplateFolder();
  // The template names, in the order the platform's search gives them (the
  // page's sorted list box sorts them); empty when the folder is missing.
  std::vector<std::u16string> RefreshTemplateList();
  // Saves the live settings under the trimmed name, replacing a file of that
  // name. False when nothing was saved: a blank name (silently), a refused
  // name or a failure (logged). After true the page refreshes its list.
  bool SaveTemplate(const std::u16string& nameBoxText);
  // Applies the file's three sections. False, with nothing applied and the
  // template name kept, when the name is refused or the file cannot be read
  // or lacks a section (logged).
  bool LoadTemplate(const std::u16string& name, ColorKeyWait wait = ColorKeyWait::Allowed);
  // Deletes the file of a listed name (as listed, not trimmed). False when
  // the name is refused or the file could not be deleted (logged).
  bool DeleteTemplate(const std::u16string& name);

  // The name of the last successful load; empty at first.
  std::u16string TemplateName() const;
  // A new settings dialog has nothing to reapply.
  void ForgetTemplate();
  // After the host made a new device: the last loaded template again, from
  // its file as it is now. Never waits, never throws: an error is logged.
  void Reapply();

 private:
  // Creates the missing folders down to TemplateFolder; false when it still
  // does not exist (logged).
  bool MakeTemplateFolder(const std::u16string& folder);
  // The file path of name, or empty when the name is refused (logged).
  std::u16string TemplatePath(const std::u16string& folder, const std::u16string& name);

  std::shared_ptr<TemplateFiles> m_files;
  DomFactory m_dom;
  TemplateTargets m_targets;
  mutable Mutex m_nameLock;
  std::u16string m_templateName TS_GUARDED_BY(m_nameLock);
};

}  // namespace belumira
