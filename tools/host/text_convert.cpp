/*
 * Converts text between UTF-8 and UTF-16 and prepares paths and error codes for use with Windows.
 * The conversions and the path lookup call the API twice: once for the size, once to fill the
 * buffer.
 */
#include "tools/host/text_convert.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace belumira {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The explicit length leaves the terminator out of the count, so n is exactly the string's size.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring FullWindowsPath(const std::string& path) {
  std::wstring w = Widen(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  // With no buffer, the returned size includes the terminator.
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  // On failure the caller gets the path with backslashes, but not made absolute.
  if (n == 0) return w;
  std::vector<wchar_t> buf(n);
  if (GetFullPathNameW(w.c_str(), n, buf.data(), nullptr) == 0) return w;
  return buf.data();
}

std::string Win32ErrorText(unsigned long code) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "error %lu", code);
  return buf;
}

}  // namespace belumira
