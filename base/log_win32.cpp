#include <windows.h>

#include <cwchar>

#include "base/documents_folder_win32.h"
#include "base/log.h"

namespace belumira {

void LogOpen() {
  if (LogIsOpen()) return;
  const std::wstring folder = BelumiraFolderPath();
  if (folder.empty()) return;
  // Only the last level is ours to create; the host made the ones above.
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(folder.c_str(), nullptr))
    return;
  wchar_t file[512];
  if (std::swprintf(file, 512, L"%ls\\BelumiraVdjPlugin.log", folder.c_str()) < 0) return;
  char ansi[512];
  BOOL lossy = FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, file, -1, ansi, sizeof ansi, nullptr, &lossy) == 0) return;
  // A name the ANSI code page cannot spell would open some other file.
  if (lossy) return;
  LogOpenPath(ansi);
}

}  // namespace belumira
