#include "settings/template_store.h"

#include <exception>

#include "base/log.h"
#include "settings/template_names.h"
#include "settings/value_text.h"
#include "settings/xml_helper.h"

namespace belumira {

bool ApplyTemplateDocument(DomDocument& document, const TemplateTargets& targets, ColorKeyWait wait) {
  std::unique_ptr<DomElement> root = document.DocumentElement();
  std::vector<std::unique_ptr<DomElement>> sections;
  if (root) sections = root->ChildElements();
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

bool TemplateStore::SaveTemplate(const std::u16string& nameBoxText) {
  XMLHelper helper(m_dom);
  const std::u16string name = TrimTemplateName(nameBoxText);
  if (name.empty()) return false;
  DomDocument& document = helper.Document();
  std::unique_ptr<DomElement> config = document.CreateElement(u"Config");
  std::unique_ptr<DomElement> background = document.CreateElement(u"Background");
  std::unique_ptr<DomElement> box = document.CreateElement(u"Box");
  std::unique_ptr<DomElement> capture = document.CreateElement(u"Capture");
  if (!config || !background || !box || !capture) {
    LOG_LINE("Template not saved: the document's elements could not be made");
    return false;
  }
  config->AppendChild(*background);
  config->AppendChild(*box);
  config->AppendChild(*capture);
  document.AppendRoot(*config);
  BackgroundConfig().Save(document, *background, m_targets);
  BoxConfig().Save(document, *box, m_targets);
  CaptureConfig().Save(document, *capture, m_targets);

  const std::u16string folder = TemplateFolder();
  const std::u16string path = TemplatePath(folder, name);
  if (path.empty() || !MakeTemplateFolder(folder)) return false;
  return helper.SaveDocument(path) >= 0;
}

bool TemplateStore::LoadTemplate(const std::u16string& name, ColorKeyWait wait) {
  XMLHelper helper(m_dom);
  const std::u16string folder = TemplateFolder();
  const std::u16string path = TemplatePath(folder, name);
  if (path.empty() || !MakeTemplateFolder(folder)) return false;
  if (helper.LoadDocument(path) < 0) return false;
  if (!ApplyTemplateDocument(helper.Document(), m_targets, wait)) return false;
  MutexLock guard(m_nameLock);
  m_templateName = name;
  return true;
}

bool TemplateStore::DeleteTemplate(const std::u16string& name) {
  const std::u16string folder = TemplateFolder();
  const std::u16string path = TemplatePath(folder, name);
  if (path.empty()) return false;
  if (!m_files->RemoveFile(path)) {
    LOG_LINE(("Template file could not be deleted: " + Utf8(name)).c_str());
    return false;
  }
  return true;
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
  const std::u16string name = TemplateName();
  if (name.empty()) return;
  try {
    if (!LoadTemplate(name, ColorKeyWait::Never)) LOG_LINE("Template not applied again after the device change");
  } catch (const std::exception& error) {
    LOG_LINE(error.what());
  } catch (...) {
    LOG_LINE("Template not applied again: unknown error");
  }
}

}  // namespace belumira
