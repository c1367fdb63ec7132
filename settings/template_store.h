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
#include "settings/template_names.h"

namespace belumira {

// The three sections of a parsed template, applied to the targets: the
// document element's first three element children, by position. False, with
// nothing applied, when one is missing (logged).
bool ApplyTemplateDocument(DomDocument& document, const TemplateTargets& targets, ColorKeyWait wait);

// What became of a save or a delete, for the page to say.
struct StoreResult {
  enum class Kind {
    kDone,
    kBlankName,    // nothing to save under
    kNameRefused,  // see nameProblem
    kNoFolder,     // the template folder is unknown or cannot be made
    kOldNotKept,   // the file there could not be moved aside, so it stays
    kNotFound,     // no such file to delete
    kFailed,       // the file could not be written
  };
  Kind kind = Kind::kDone;
  NameProblem nameProblem = NameProblem::None;
  // A file of that name went into the Deleted folder (a delete, or a save
  // that replaced it).
  bool keptOld = false;
  explicit operator bool() const { return kind == Kind::kDone; }
};

class TemplateStore {
 public:
  // A replaced or deleted template goes into this folder beside the
  // templates (its name and the time it went), the newest kKeptDeleted kept.
  static constexpr char16_t kDeletedFolder[] = u"Deleted";
  static constexpr std::size_t kKeptDeleted = 10;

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
  // A file there already goes into the Deleted folder first; should the
  // save then fail, it comes back.
  StoreResult SaveTemplate(const std::u16string& nameBoxText);
  // Applies the file's three sections. False, with nothing applied and the
  // template name kept, when the name is refused or the file cannot be read
  // or lacks a section (logged).
  bool LoadTemplate(const std::u16string& name, ColorKeyWait wait = ColorKeyWait::Allowed);
  // Moves the file of a listed name (as listed, not trimmed) into the
  // Deleted folder. Not done when the name is refused or there is no such
  // file, or it could not be moved (logged).
  StoreResult DeleteTemplate(const std::u16string& name);
  // "<TemplateFolder>\Deleted".
  std::u16string DeletedFolder();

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
  // TemplatePath for a save or delete, with why a name is refused in result
  // (and no folder as kNoFolder); empty then.
  std::u16string CheckedPath(const std::u16string& folder, const std::u16string& name, StoreResult& result);
  // Moves the template's file into the Deleted folder under its name and
  // the time; the path there, or empty when it could not (logged).
  std::u16string KeepAside(const std::u16string& name, const std::u16string& path);
  // The oldest kept files beyond kKeptDeleted go for good.
  void PruneDeleted();

  std::shared_ptr<TemplateFiles> m_files;
  DomFactory m_dom;
  TemplateTargets m_targets;
  mutable Mutex m_nameLock;
  std::u16string m_templateName TS_GUARDED_BY(m_nameLock);
};

}  // namespace belumira
