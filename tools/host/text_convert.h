#pragma once
// UTF-8 inside the harness, UTF-16 at the Windows calls.
#include <string>

namespace belumira {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
// A path given on the command line, maybe in Unix form when ctest hands it
// over under Wine: slashes become backslashes and the result is absolute
// (Wine maps the Unix cwd to drive Z:, so "/work/x" ends up as Z:\work\x).
std::wstring FullWindowsPath(const std::string& path);
// Text of a Win32 error code.
std::string Win32ErrorText(unsigned long code);

}  // namespace belumira
