/*
 * Saves, lists, loads and deletes templates by joining three parts: the name rules, the file
 * backend and the XML document. A save builds the document in memory, moves a file of the same
 * name aside and only then writes. A load applies the parsed sections to the targets and
 * afterwards records the name, which Reapply uses to load the file again. Replaced and deleted
 * files take the same path through KeepAside, and PruneDeleted then limits how many remain.
 */
#include "settings/template_store.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/log.h"
#include "settings/template_names.h"
#include "settings/value_text.h"
#include "settings/xml_helper.h"

namespace belumira {

bool ApplyTemplateDocument(DomDocument& document, const TemplateTargets& targets, ColorKeyWait wait) {
  std::unique_ptr<DomElement> root = document.DocumentElement();
  std::vector<std::unique_ptr<DomElement>> sections;
  // The sections are counted before the first Load call, so a short file cannot leave the targets
  // half changed. Their order must match the order in which SaveTemplate appends them.
  if (root) sections = root->ChildElements(3);
  // Sections are taken by position; a file without all three changes nothing.
  if (sections.size() < 3) {
    LOG_LINE("Template not loaded: it lacks a section");
    return false;
  }
  BackgroundConfig().Load(*sections[0], targets, wait);
  BoxConfig().Load(*sections[1], targets, wait);
  CaptureConfig().Load(*sections[2], targets, wait);
  return true;
}

TemplateStore::TemplateStore(std::shared_ptr<TemplateFiles> files, DomFactory dom, TemplateTargets targets)
    : m_files(std::move(files)), m_dom(std::move(dom)), m_targets(targets) {}

std::u16string TemplateStore::TemplateFolder() {
  if (!m_files) return {};
  const std::u16string documents = m_files->DocumentsFolder();
  if (documents.empty()) return {};
  return documents + u"\\VirtualDJ\\Plugins\\VideoEffect\\Belumira";
}

std::vector<std::u16string> TemplateStore::RefreshTemplateList() {
  std::vector<std::u16string> names;
  const std::u16string folder = TemplateFolder();
  if (folder.empty() || !m_files->IsFolder(folder)) return names;  // never created here
  for (const std::u16string& found : m_files->FindTemplates(folder)) {
    // The 4 is the length of ".qtp", which the test before it has confirmed: "Blue.qtp" is listed
    // as "Blue".
    if (IsTemplateFileName(found)) names.push_back(found.substr(0, found.size() - 4));
  }
  return names;
}

bool TemplateStore::MakeTemplateFolder(const std::u16string& folder) {
  if (folder.empty()) {
    LOG_LINE("Template folder unknown: no documents folder");
    return false;
  }
  if (m_files->IsFolder(folder)) return true;
  // Each missing level from the documents folder down, so a first save works
  // for a new user.
  const std::u16string documents = m_files->DocumentsFolder();
  // Starts at the backslash after the documents folder and searches from the next unit. With
  // "C:\Docs", next is 7 and the first level tried is "C:\Docs\VirtualDJ". On the last round find
  // gives npos, substr returns the whole folder, and the loop ends after that level.
  std::size_t next = documents.size();
  while (next != std::u16string::npos) {
    next = folder.find(u'\\', next + 1);
    const std::u16string level = folder.substr(0, next);
    if (!m_files->IsFolder(level) && !m_files->CreateFolder(level)) {
      LOG_LINE(("Template folder could not be created: " + Utf8(level)).c_str());
      return false;
    }
  }
  return true;
}

std::u16string TemplateStore::TemplatePath(const std::u16string& folder, const std::u16string& name) {
  const NameProblem problem = CheckTemplateName(name, folder);
  if (problem != NameProblem::None) {
    LOG_LINE(NameProblemText(problem));
    return {};
  }
  return folder + u"\\" + name + kTemplateExtension;
}

StoreResult TemplateStore::SaveTemplate(const std::u16string& nameBoxText) {
  XMLHelper helper(m_dom);
  StoreResult result;
  const std::u16string name = TrimTemplateName(nameBoxText);
  if (name.empty()) {
    result.kind = StoreResult::Kind::kBlankName;
    return result;
  }
  // The document is built before any folder or file is touched, so a failure here leaves the disk
  // as it was.
  DomDocument& document = helper.Document();
  std::unique_ptr<DomElement> config = document.CreateElement(u"Config");
  std::unique_ptr<DomElement> background = document.CreateElement(u"Background");
  std::unique_ptr<DomElement> box = document.CreateElement(u"Box");
  std::unique_ptr<DomElement> capture = document.CreateElement(u"Capture");
  if (!config || !background || !box || !capture) {
    LOG_LINE("Template not saved: the document's elements could not be made");
    result.kind = StoreResult::Kind::kFailed;
    return result;
  }
  // A load finds the sections by position and not by element name, so changing this order would
  // feed each config the wrong section.
  config->AppendChild(*background);
  config->AppendChild(*box);
  config->AppendChild(*capture);
  document.AppendRoot(*config);
  BackgroundConfig().Save(document, *background, m_targets);
  BoxConfig().Save(document, *box, m_targets);
  CaptureConfig().Save(document, *capture, m_targets);

  const std::u16string folder = TemplateFolder();
  const std::u16string path = CheckedPath(folder, name, result);
  if (path.empty()) return result;
  // This must precede KeepAside, whose CreateFolder call makes just the one level below the
  // template folder.
  if (!MakeTemplateFolder(folder)) {
    result.kind = StoreResult::Kind::kNoFolder;
    return result;
  }
  // The file it replaces stays recoverable; if it cannot be kept, it stays
  // where it is and nothing is saved.
  std::u16string keptAt;
  if (m_files->IsFile(path)) {
    keptAt = KeepAside(name, path);
    if (keptAt.empty()) {
      result.kind = StoreResult::Kind::kOldNotKept;
      return result;
    }
    result.keptOld = true;
  }
  // A negative code means failure, as in LoadTemplate.
  if (helper.SaveDocument(path) < 0) {
    // The old file goes back only if the failed save left nothing at path. If a file is there,
    // MoveFile would not replace it, and the old one stays in the Deleted folder.
    if (!keptAt.empty() && !m_files->IsFile(path) && !m_files->MoveFile(keptAt, path))
      LOG_LINE(("Template file kept in the Deleted folder: " + Utf8(keptAt)).c_str());
    result.kind = StoreResult::Kind::kFailed;
    // Asked again from the disk, because keptOld was set before the write and is no longer true
    // once the old file has been moved back.
    result.keptOld = !keptAt.empty() && m_files->IsFile(keptAt);
    return result;
  }
  // Pruning waits for a successful write, so a failed save does not cost the user an older kept
  // file.
  if (!keptAt.empty()) PruneDeleted();
  return result;
}

std::u16string TemplateStore::CheckedPath(const std::u16string& folder, const std::u16string& name,
                                          StoreResult& result) {
  result.nameProblem = CheckTemplateName(name, folder);
  const std::u16string path = TemplatePath(folder, name);
  if (path.empty()) result.kind = folder.empty() ? StoreResult::Kind::kNoFolder : StoreResult::Kind::kNameRefused;
  return path;
}

bool TemplateStore::LoadTemplate(const std::u16string& name, ColorKeyWait wait) {
  XMLHelper helper(m_dom);
  const std::u16string folder = TemplateFolder();
  const std::u16string path = TemplatePath(folder, name);
  // Unlike the list, a load creates missing folders. An unknown folder also stops here, before a
  // path without a folder is read.
  if (path.empty() || !MakeTemplateFolder(folder)) return false;
  if (helper.LoadDocument(path) < 0) return false;
  if (!ApplyTemplateDocument(helper.Document(), m_targets, wait)) return false;
  // Reached only after the sections were applied, so a failed load leaves the earlier name for
  // Reapply. The lock covers just the assignment.
  MutexLock guard(m_nameLock);
  m_templateName = name;
  return true;
}

StoreResult TemplateStore::DeleteTemplate(const std::u16string& name) {
  StoreResult result;
  const std::u16string path = CheckedPath(TemplateFolder(), name, result);
  if (path.empty()) return result;
  // Checked before KeepAside, so deleting a missing template does not create the Deleted folder.
  if (!m_files->IsFile(path)) {
    LOG_LINE(("Template file could not be deleted: " + Utf8(name)).c_str());
    result.kind = StoreResult::Kind::kNotFound;
    return result;
  }
  if (KeepAside(name, path).empty()) {
    result.kind = StoreResult::Kind::kOldNotKept;
    return result;
  }
  result.keptOld = true;
  PruneDeleted();
  return result;
}

std::u16string TemplateStore::DeletedFolder() {
  const std::u16string folder = TemplateFolder();
  // The template search looks at one folder level, so files kept in here do not appear in the
  // template list.
  return folder.empty() ? folder : folder + u"\\" + kDeletedFolder;
}

namespace {
// The time part of a kept file's name: "<name> (<time>).qtp".
std::u16string KeptTime(const std::u16string& file) {
  const std::size_t close = file.rfind(u')');
  // The last pair of brackets is taken, because a template's own name may hold some: "Blue (old)
  // (T).qtp" gives T. A file without such a pair gives an empty text.
  const std::size_t open = file.rfind(u" (", close);
  if (close == std::u16string::npos || open == std::u16string::npos) return {};
  return file.substr(open + 2, close - open - 2);
}
}  // namespace

std::u16string TemplateStore::KeepAside(const std::u16string& name, const std::u16string& path) {
  const std::u16string deleted = DeletedFolder();
  if (deleted.empty() || (!m_files->IsFolder(deleted) && !m_files->CreateFolder(deleted))) {
    LOG_LINE("Template file not kept: the Deleted folder could not be made");
    return {};
  }
  const std::u16string stamp = m_files->Timestamp();
  const std::size_t extension = sizeof kTemplateExtension / sizeof kTemplateExtension[0] - 1;
  // The first try uses the plain time, later ones add -2 to -9 when the target is taken. The
  // number is written as a single digit, which is why the loop stops at 9.
  for (int attempt = 1; attempt <= 9; ++attempt) {
    // Appended piece by piece: GCC 12's -Wrestrict misreads the one-line sum.
    std::u16string suffix = u" (";
    suffix += stamp;
    if (attempt > 1) {
      suffix += u'-';
      suffix += static_cast<char16_t>(u'0' + attempt);
    }
    suffix += u')';
    // Within the platform's path limit: a long name gives up its end.
    std::u16string kept = name;
    const std::size_t fixed = deleted.size() + 1 + suffix.size() + extension;
    // If the whole path would be 20 units too long, the name loses its last 20. The time and
    // extension are never cut, since KeptTime and the template search need them.
    if (fixed + kept.size() > kMaxPath) {
      if (fixed >= kMaxPath) break;
      kept.resize(kMaxPath - fixed);
      // The cut may fall inside a surrogate pair, and the first half left alone is not valid text.
      if (!kept.empty() && kept.back() >= 0xD800 && kept.back() <= 0xDBFF) kept.pop_back();
    }
    const std::u16string target = deleted + u"\\" + kept + suffix + kTemplateExtension;
    // Only a taken target leads to another attempt; a move that fails ends the loop.
    if (m_files->IsFile(target) || m_files->IsFolder(target)) continue;
    if (m_files->MoveFile(path, target)) return target;
    break;
  }
  LOG_LINE(("Template file could not be moved into the Deleted folder: " + Utf8(name)).c_str());
  return {};
}

void TemplateStore::PruneDeleted() {
  const std::u16string deleted = DeletedFolder();
  std::vector<std::pair<std::u16string, std::u16string>> kept;  // time, file
  for (const std::u16string& file : m_files->FindTemplates(deleted)) {
    const std::u16string time = KeptTime(file);
    // Only what a delete put there; anything else is the user's.
    if (!time.empty() && IsTemplateFileName(file)) kept.emplace_back(time, file);
  }
  if (kept.size() <= kKeptDeleted) return;
  // Pairs compare by time first, so the oldest come first whatever their template's name. The file
  // name decides between equal times.
  std::sort(kept.begin(), kept.end());
  // With 12 kept files, i takes 0 and 1, and the two oldest go. A file that cannot be removed is
  // logged and the rest are still tried.
  for (std::size_t i = 0; i + kKeptDeleted < kept.size(); ++i) {
    if (!m_files->RemoveFile(deleted + u"\\" + kept[i].second))
      LOG_LINE(("Kept template file could not be removed: " + Utf8(kept[i].second)).c_str());
  }
}

std::u16string TemplateStore::TemplateName() const {
  MutexLock guard(m_nameLock);
  return m_templateName;
}

void TemplateStore::ForgetTemplate() {
  MutexLock guard(m_nameLock);
  m_templateName.clear();
}

void TemplateStore::Reapply() {
  // A copy is taken and the lock released before the load, because LoadTemplate takes m_nameLock
  // itself.
  const std::u16string name = TemplateName();
  if (name.empty()) return;
  try {
    // Named, so that a user reading the log sees which look came back.
    if (LoadTemplate(name, ColorKeyWait::Never)) {
      LOG_LINE(("Template loaded: " + Utf8(name)).c_str());
    } else {
      LOG_LINE(("Template not loaded: " + Utf8(name)).c_str());
      LOG_LINE("Template not applied again after the device change");
    }
  } catch (const std::exception& error) {
    LOG_LINE(error.what());
  } catch (...) {
    LOG_LINE("Template not applied again: unknown error");
  }
}

}  // namespace belumira
