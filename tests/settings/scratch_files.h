/*
 * Gives the template store a file system that takes Windows paths and works on a private folder.
 * Each path goes through Map before the disk is touched, so callers keep using backslashes and the
 * C: drive. The constructor makes the root with its documents folder and the destructor deletes
 * the whole tree. Tests steer failures and the clock through the public members.
 */
#pragma once
// The template store's file system on a scratch folder of this machine: the
// documents folder "C:\Users\test\Documents" is <root>/Documents. The search
// behaves as the platform's "*.qtp" does, matching also a long name whose
// 8.3 alias ends in ".QTP" (an extension that starts with ".qtp").
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "settings/template_files.h"
#include "tinyxml_document.h"

namespace belumira::settingstest {

inline const std::u16string kDocuments = u"C:\\Users\\test\\Documents";
inline const std::u16string kTemplateFolder = kDocuments + u"\\VirtualDJ\\Plugins\\VideoEffect\\Belumira";

class ScratchFiles final : public belumira::TemplateFiles {
 public:
  ScratchFiles() {
    // The process id keeps test programs running at the same time apart, and the serial number
    // keeps several objects in one program apart.
    static std::atomic<int> serial{0};
    m_root = std::filesystem::temp_directory_path() /
             ("belumira-settings-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // A process id can come round again, so a folder left by an earlier run is cleared first.
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root / "Users" / "test" / "Documents");
  }
  ~ScratchFiles() override {
    std::error_code ignored;
    // The overload with an error code does not throw for a failed delete, which in a destructor
    // would end the program.
    std::filesystem::remove_all(m_root, ignored);
  }

  const std::filesystem::path& Root() const { return m_root; }
  std::filesystem::path Map(const std::u16string& path) const {
    std::string p = Utf8(path);
    // The rest has to be relative, because joining an absolute path to m_root would replace the
    // root. C:\Users\test becomes Users/test below it.
    if (p.rfind("C:\\", 0) == 0) p.erase(0, 3);
    for (char& c : p)
      if (c == '\\') c = '/';
    return (m_root / p).lexically_normal();
  }
  PathMap Mapper() const {
    // The function holds this, so it must not be used after the object is gone.
    return [this](const std::u16string& path) { return Map(path).string(); };
  }
  std::filesystem::path Folder() const { return Map(kTemplateFolder); }

  std::u16string DocumentsFolder() override { return m_documentsKnown ? kDocuments : std::u16string(); }
  bool IsFolder(const std::u16string& path) override { return std::filesystem::is_directory(Map(path)); }
  bool CreateFolder(const std::u16string& path) override {
    std::error_code error;
    // Makes one level only, so the parent must exist. A folder that is already there is no error
    // and gives true.
    std::filesystem::create_directory(Map(path), error);
    return !error && std::filesystem::is_directory(Map(path));
  }
  std::vector<std::u16string> FindTemplates(const std::u16string& folder) override {
    std::vector<std::u16string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(Map(folder), error)) {
      const std::string name = entry.path().filename().string();
      const auto dot = name.rfind('.');
      if (dot == std::string::npos) continue;
      std::string extension = name.substr(dot);
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Only the text from the last dot counts: a.QTPX is found, a.qtp.bak is not.
      if (extension.rfind(".qtp", 0) == 0) names.push_back(Utf16(name));
    }
    return names;
  }
  bool RemoveFile(const std::u16string& path) override {
    std::error_code error;
    if (!std::filesystem::is_regular_file(Map(path))) return false;
    return std::filesystem::remove(Map(path), error) && !error;
  }

  bool IsFile(const std::u16string& path) override { return std::filesystem::is_regular_file(Map(path)); }
  bool MoveFile(const std::u16string& from, const std::u16string& to) override {
    // A rename on this platform would silently replace an existing target file, so that case is
    // refused beforehand.
    if (m_moveFails || !std::filesystem::is_regular_file(Map(from)) || std::filesystem::exists(Map(to))) return false;
    std::error_code error;
    std::filesystem::rename(Map(from), Map(to), error);
    return !error;
  }
  // A clock that moves on a millisecond at every look, unless told the time.
  std::u16string Timestamp() override {
    if (!m_timestamp.empty()) return m_timestamp;
    // The count is read as milliseconds: 61005 gives 10.01.01.005.
    const long n = m_ticks++;
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-25 10.%02ld.%02ld.%03ld", (n / 60000) % 60, (n / 1000) % 60, n % 1000);
    return Utf16(text);
  }

  bool m_documentsKnown = true;
  bool m_moveFails = false;
  std::u16string m_timestamp;  // fixed, when not empty
  long m_ticks = 0;

 private:
  std::filesystem::path m_root;
};

}  // namespace belumira::settingstest
