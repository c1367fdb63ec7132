#pragma once
// The file system as the template store needs it. Paths use backslashes, as
// on the platform. The Windows backend is template_files_win32.cpp; the
// native tests map the same calls onto a scratch folder.
//
// Threads: whichever thread runs the store's operation.
#include <memory>
#include <string>
#include <vector>

namespace belumira {

class TemplateFiles {
 public:
  virtual ~TemplateFiles() = default;
  // The current user's documents folder; empty when it cannot be found.
  virtual std::u16string DocumentsFolder() = 0;
  // The path names an existing folder.
  virtual bool IsFolder(const std::u16string& path) = 0;
  // Creates one folder level; false when it could not.
  virtual bool CreateFolder(const std::u16string& path) = 0;
  // The names (without the folder) that the platform's search for
  // folder + "\*.qtp" returns, files and folders alike, in its order.
  virtual std::vector<std::u16string> FindTemplates(const std::u16string& folder) = 0;
  virtual bool RemoveFile(const std::u16string& path) = 0;
  // The path names an existing file (not a folder).
  virtual bool IsFile(const std::u16string& path) = 0;
  // Renames a file; false when it could not, or when `to` exists already.
  virtual bool MoveFile(const std::u16string& from, const std::u16string& to) = 0;
  // The local time now, "YYYY-MM-DD hh.mm.ss.mmm": sorts as it happened and
  // can be part of a file name.
  virtual std::u16string Timestamp() = 0;
};

// The platform's backend (Windows builds only).
std::unique_ptr<TemplateFiles> MakeTemplateFilesWin32();

}  // namespace belumira
