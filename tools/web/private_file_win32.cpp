/*
 * Writes and reads a small file on Windows. WritePrivateFile builds a descriptor from the SID of
 * the process's user and hands it to the call that creates the file, so there is no moment at
 * which the file exists with wider rights.
 */
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <filesystem>

#include "base/win_handle.h"
#include "tools/web/private_file.h"

namespace belumira {

namespace {

// "D:P(A;;FA;;;<the user's SID>)": full access for the user, nothing
// inherited, nobody else.
std::wstring OwnerOnlyDescriptor() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const WinHandle token(raw);
  DWORD size = 0;
  // This first call only asks for the size needed; the second one fills the buffer.
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
  std::wstring sddl;
  if (size > 0) {
    // The buffer holds both the TOKEN_USER and the SID it points to, so it must live until the SID
    // has been converted.
    std::string buffer(size, '\0');
    if (GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) {
      LPWSTR sid = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
        LocalFree(sid);
      }
    }
  }
  return sddl;
}

}  // namespace

bool WritePrivateFile(const std::string& path, const std::string& content, std::string& error) {
  const std::wstring wide = std::filesystem::u8path(path).wstring();
  const std::wstring sddl = OwnerOnlyDescriptor();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // An empty text means the user's SID could not be had. Stop here rather than create the file
  // with default rights.
  if (sddl.empty() ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    error = "cannot make a private file for " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // A fresh file: an old one may have been made with wider rights.
  DeleteFileW(wide.c_str());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // CREATE_NEW fails if the file is still there. That matters because Windows ignores the
  // descriptor when it opens an existing file.
  const WinHandle file(
      CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  LocalFree(descriptor);
  if (!file.Valid()) {
    error = "cannot write " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  DWORD written = 0;
  const bool ok = WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                  written == content.size();
  if (!ok) error = "cannot write " + path;
  return ok;
}

bool ReadSmallFile(const std::string& path, std::string& content) {
  std::FILE* f = _wfopen(std::filesystem::u8path(path).c_str(), L"rb");
  if (f == nullptr) return false;
  char buf[512];
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  content.assign(buf, n);
  return true;
}

}  // namespace belumira
