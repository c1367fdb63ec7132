/*
 * Answers the template store's file questions with direct Win32 calls and holds no state between
 * them. Paths come in as UTF-16 strings and are handed over as wide strings without conversion. A
 * failed call comes back as false or an empty result, with no error code and no log line, so
 * reporting is left to the caller.
 */
#include <windows.h>
#include <shlobj.h>

#include "settings/template_files.h"

namespace belumira {
namespace {

// wchar_t is 16 bits on Windows, so only the pointer's type changes. The pointer lasts as long as
// text is alive and unchanged.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

class TemplateFilesWin32 final : public TemplateFiles {
 public:
  std::u16string DocumentsFolder() override {
    wchar_t documents[MAX_PATH] = {};
    // CSIDL_PERSONAL (5), no token, the folder's current path.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) return {};
    return reinterpret_cast<const char16_t*>(documents);
  }

  bool IsFolder(const std::u16string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    // The failure value has every bit set, so the directory bit alone would make a missing path
    // look like a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  bool CreateFolder(const std::u16string& path) override {
    // A folder that appeared after the caller's IsFolder check counts as created.
    return CreateDirectoryW(Wide(path), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
  }

  std::vector<std::u16string> FindTemplates(const std::u16string& folder) override {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW found;
    const std::u16string pattern = folder + u"\\*.qtp";
    HANDLE search = FindFirstFileW(Wide(pattern), &found);
    // No match ends here too, with an empty list and no handle to close.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      names.emplace_back(reinterpret_cast<const char16_t*>(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }

  bool RemoveFile(const std::u16string& path) override { return DeleteFileW(Wide(path)) != 0; }

  bool IsFile(const std::u16string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool MoveFile(const std::u16string& from, const std::u16string& to) override {
    return MoveFileExW(Wide(from), Wide(to), 0) != 0;  // never over an existing file
  }

  std::u16string Timestamp() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[32] = {};
    // Zero-padded fixed widths make text order equal time order. The 23 characters fit in the
    // buffer with their terminator.
    wsprintfW(text, L"%04u-%02u-%02u %02u.%02u.%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond, now.wMilliseconds);
    return reinterpret_cast<const char16_t*>(text);
  }
};

}  // namespace

std::unique_ptr<TemplateFiles> MakeTemplateFilesWin32() { return std::make_unique<TemplateFilesWin32>(); }

}  // namespace belumira
