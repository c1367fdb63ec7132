// shortcut_command LINK.lnk: prints what starting the shortcut runs, as the
// shell reads it: "target=", "arguments=" and "folder=" lines (the install
// test starts the web sender from its Start menu entry this way).
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "base/com_ptr.h"

namespace {

// The first call only asks for the size, which includes the terminator: "AB" gives 3, so the
// string gets 2 characters. A size of 0 (failure) or 1 (empty text) gives an empty string.
std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  // The terminator is written too, onto the one the string already keeps after its last character.
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// A function of its own so that both COM pointers are released on return, before wmain calls
// CoUninitialize.
int Read(const wchar_t* path) {
  belumira::ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return std::fprintf(stderr, "shortcut_command: no shell link object\n"), 1;
  belumira::ComPtr<IPersistFile> file;
  // Another interface of the same object, so what Load reads is what the link returns below.
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
      FAILED(file->Load(path, STGM_READ)))
    return std::fprintf(stderr, "shortcut_command: cannot read %s\n", Utf8(path).c_str()), 1;
  wchar_t target[MAX_PATH] = L"", arguments[INFOTIPSIZE] = L"", folder[MAX_PATH] = L"";
  // The raw path keeps environment variables such as %windir% unexpanded.
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) ||
      FAILED(link->GetArguments(arguments, INFOTIPSIZE)) || FAILED(link->GetWorkingDirectory(folder, MAX_PATH)))
    return std::fprintf(stderr, "shortcut_command: the link has no target\n"), 1;
  std::printf("target=%s\narguments=%s\nfolder=%s\n", Utf8(target).c_str(), Utf8(arguments).c_str(),
              Utf8(folder).c_str());
  return 0;
}

}  // namespace

// Exits with 0 when the link was printed, 1 when COM or the link failed, and 2 for a wrong number
// of arguments.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: shortcut_command LINK.lnk\n"), 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const int code = Read(argv[1]);
  CoUninitialize();
  return code;
}
