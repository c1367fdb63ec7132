// The VERSIONINFO of the shipped files and the senders' --version, read the
// way Windows reads them, against the build's version.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/vdj_plugin_interface.h"
#include "belumira_version.h"

namespace {

// The strings map holds only the names that were found, so a missing entry means the file lacks
// that string.
struct VersionRecord {
  VS_FIXEDFILEINFO fixed{};
  std::map<std::wstring, std::wstring> strings;
};

const wchar_t* const kStringNames[] = {L"CompanyName",      L"FileDescription", L"FileVersion",   L"InternalName",
                                       L"OriginalFilename", L"ProductName",     L"ProductVersion"};

// Gives nothing when the file has no version resource or its fixed part cannot be read. A missing
// string is not a failure; it is just left out.
std::optional<VersionRecord> ReadVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::nullopt;
  VersionRecord record;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return std::nullopt;
  // VerQueryValueW returns pointers into data, which ends with this function, so the fixed part
  // and the strings are copied into the record.
  record.fixed = *static_cast<VS_FIXEDFILEINFO*>(value);
  for (const wchar_t* name : kStringNames) {
    // Only this one language table is searched; a string stored under another counts as missing.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (VerQueryValueW(data.data(), key.c_str(), &value, &length) && length > 0)
      record.strings[name] = static_cast<const wchar_t*>(value);
  }
  return record;
}

// Widens byte by byte without decoding, so it suits ASCII text and paths. The cast through
// unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, not 0xFFE9.
std::wstring Wide(const char* text) {
  std::wstring out;
  for (; *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
  return out;
}

// The program's standard output, through a file (Wine's services would hold
// a pipe open).
std::string RunForOutput(const std::wstring& program, const std::wstring& arguments) {
  // Failures come back as text in place of the output, so the caller's comparison fails and shows
  // the reason.
  wchar_t folder[MAX_PATH], file[MAX_PATH];
  if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"ver", 0, file)) return "no temporary file";
  // The child gets the file only if the handle is inheritable, as set here, and CreateProcessW is
  // told to pass handles on.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return "cannot open the temporary file";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  // The quotes keep a path with spaces in one piece. CreateProcessW may write to the command line,
  // so it needs a modifiable string.
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  const BOOL started =
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // The child has its own inherited copy, so this one can go whether or not it started.
  CloseHandle(out);
  std::string text = "did not start";
  if (started) {
    const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    // Starts as a failure, so an exit code that cannot be read is not taken for success.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The time-out is tested first, because a process still running reports 259 as its exit code.
    // Empty text here means success, and only then is the file read.
    text = !ended ? "did not end within 60 s" : code != 0 ? "exited with " + std::to_string(code) : "";
    if (text.empty()) {
      // Binary mode keeps the "\r\n" that the callers compare. At most 256 bytes are read, enough
      // for a version line.
      if (FILE* f = _wfopen(file, L"rb")) {
        char buffer[256];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        text.assign(buffer, n);
      }
    }
  }
  DeleteFileW(file);
  return text;
}

// What is expected of one file: where the build put it, its OriginalFilename string and its file
// type.
struct Shipped {
  const char* path;
  const wchar_t* name;
  DWORD type;
};

const Shipped kShipped[] = {
    {BELUMIRA_DLL_PATH, L"BelumiraPlugin.dll", VFT_DLL},
    {BELUMIRA_SENDER_PATH, L"belumira_sender.exe", VFT_APP},
    {BELUMIRA_WEB_PATH, L"belumira_web.exe", VFT_APP},
};

TEST(VersionInfo, EveryShippedFileCarriesTheBuildsVersion) {
  // Two 16-bit numbers share each word: version 1.2.3 gives ms 0x00010002 and ls 0x00030000, with
  // the fourth number always 0.
  const DWORD ms = (BELUMIRA_VERSION_MAJOR << 16) | BELUMIRA_VERSION_MINOR;
  const DWORD ls = static_cast<DWORD>(BELUMIRA_VERSION_PATCH) << 16;
  for (const Shipped& file : kShipped) {
    SCOPED_TRACE(file.path);
    const std::optional<VersionRecord> record = ReadVersion(Wide(file.path));
    ASSERT_TRUE(record.has_value()) << "no VERSIONINFO";
    EXPECT_EQ(record->fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(record->fixed.dwFileVersionMS, ms);
    EXPECT_EQ(record->fixed.dwFileVersionLS, ls);
    EXPECT_EQ(record->fixed.dwProductVersionMS, ms);
    EXPECT_EQ(record->fixed.dwProductVersionLS, ls);
    EXPECT_EQ(record->fixed.dwFileType, file.type);
    // A copy, because operator[] adds an empty entry for a missing name and so cannot be used on
    // the const record. A missing string then fails its comparison as empty text.
    std::map<std::wstring, std::wstring> strings = record->strings;
    EXPECT_EQ(strings[L"FileVersion"], Wide(BELUMIRA_VERSION));
    EXPECT_EQ(strings[L"ProductVersion"], Wide(BELUMIRA_VERSION));
    EXPECT_EQ(strings[L"ProductName"], L"Belumira VDJPlugin");
    EXPECT_EQ(strings[L"CompanyName"], L"Belumira International");
    EXPECT_EQ(strings[L"OriginalFilename"], file.name);
    EXPECT_FALSE(strings[L"FileDescription"].empty());
  }
}

TEST(VersionInfo, AFileWithoutARecordHasNone) {
  // The test program itself serves as the file without a version record.
  wchar_t self[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  EXPECT_FALSE(ReadVersion(self).has_value());
}

// The record describes the plug-in as the plug-in describes itself to the
// host, whose own name and version texts stay as they were.
TEST(VersionInfo, ThePlugInsRecordMatchesItsOwnDescription) {
  const std::wstring path = Wide(BELUMIRA_DLL_PATH);
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  auto factory =
      reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_NE(factory, nullptr);
  void* object = nullptr;
  ASSERT_EQ(factory(kPluginClassId, kVideoFxInterfaceId, &object), 0);
  auto* plugin = static_cast<IVdjPluginVideoFx*>(object);
  plugin->hInstance = module;
  PluginInfo info{};
  ASSERT_EQ(plugin->DescribePlugin(&info), 0);
  // Copied while the plug-in is alive and its module loaded, so the comparison after FreeLibrary
  // does not depend on either.
  const std::wstring author = Wide(info.Author), description = Wide(info.Description);
  EXPECT_STREQ(info.PluginName, "Belumira VDJPlugin v2.44");
  EXPECT_EQ(plugin->ReleasePlugin(), 0);
  FreeLibrary(module);

  std::optional<VersionRecord> record = ReadVersion(path);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->strings[L"FileDescription"], description);
  EXPECT_EQ(record->strings[L"CompanyName"], author);
}

TEST(VersionInfo, BothSendersPrintTheBuildsVersion) {
  const std::string version = BELUMIRA_VERSION;
  // Standard error goes to the same file, so any extra message there would also break the exact
  // match.
  EXPECT_EQ(RunForOutput(Wide(BELUMIRA_SENDER_PATH), L"--version"), "belumira_sender " + version + "\r\n");
  EXPECT_EQ(RunForOutput(Wide(BELUMIRA_WEB_PATH), L"--version"), "belumira_web " + version + "\r\n");
}

}  // namespace
