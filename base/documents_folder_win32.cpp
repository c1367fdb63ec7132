/*
 * Asks the shell for the user's documents folder and appends a fixed subpath, which is neither
 * checked nor created here.
 */
#include "base/documents_folder_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <cwchar>

namespace belumira {

std::wstring BelumiraFolderPath() {
  wchar_t documents[MAX_PATH] = {};
  // CSIDL_PERSONAL (5), no token, the current path.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) return {};
  wchar_t folder[512];
  // At most 259 + 39 characters, so 512 hold them.
  if (std::swprintf(folder, 512, L"%ls\\VirtualDJ\\Plugins\\VideoEffect\\Belumira", documents) < 0) return {};
  return folder;
}

}  // namespace belumira
