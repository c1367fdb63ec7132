#pragma once
// Windows' UTF-16 (command lines, window titles) as the UTF-8 the web sender
// and its pages speak. Windows only.
#include <windows.h>

#include <string>
#include <vector>

namespace belumira {

// `count` UTF-16 units, or -1 for a string up to its terminator.
inline std::string Utf8(const wchar_t* w, int count = -1) {
  if (w == nullptr || count == 0) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w, count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, count, out.data(), bytes, nullptr, nullptr);
  if (count < 0) out.pop_back();  // the terminator, converted with the rest
  return out;
}

// wmain's arguments after the program's name.
inline std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.push_back(Utf8(argv[i]));
  return out;
}

}  // namespace belumira
