// belumira_host.exe: loads the plug-in as the host does and runs scenarios.
//
//   belumira_host.exe --dll <path> --out <folder> [--size WxH] [--video WxH]
//                     [--define NAME=VALUE]... [--command-timeout S]
//                     (--script <file> | --step "<command>")...
//
// Scripts and steps run in the order given. Exit code 0 when every command
// succeeded, 1 on the first failed command or expectation, 2 on bad usage,
// 3 when a command ran into its time-out, 4 when the process crashed.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/host/command_registry.h"
#include "tools/host/crash_report.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/script_runner.h"
#include "tools/host/text_convert.h"

using namespace belumira;

namespace {

struct Source {
  bool isFile;
  std::string text;  // path or step
};

struct Arguments {
  SessionOptions options;
  std::vector<Source> sources;
  std::map<std::string, std::string> variables;
};

void ParseSize(const std::string& text, int& width, int& height) {
  unsigned w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192)
    throw HostError("size '" + text + "' is not WxH (16..8192)");
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

// Values that look like Unix paths become Windows paths, so scripts can hand
// them to Windows programs.
std::string DefineValue(const std::string& value) {
  return (!value.empty() && value[0] == '/') ? Narrow(FullWindowsPath(value)) : value;
}

Arguments Parse(const std::vector<std::string>& argv) {
  Arguments a;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& flag = argv[i];
    if (i + 1 >= argv.size()) throw HostError("option " + flag + " needs a value");
    const std::string& value = argv[++i];
    if (flag == "--dll") {
      a.options.dllPath = FullWindowsPath(value);
    } else if (flag == "--out") {
      a.options.outFolder = FullWindowsPath(value);
    } else if (flag == "--script") {
      a.sources.push_back({true, value});
    } else if (flag == "--step") {
      a.sources.push_back({false, value});
    } else if (flag == "--size") {
      ParseSize(value, a.options.width, a.options.height);
    } else if (flag == "--video") {
      ParseSize(value, a.options.videoWidth, a.options.videoHeight);
    } else if (flag == "--command-timeout") {
      a.options.commandTimeoutSeconds = std::atof(value.c_str());
      if (a.options.commandTimeoutSeconds <= 0) throw HostError("--command-timeout needs a positive number");
    } else if (flag == "--define") {
      const std::size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) throw HostError("--define needs NAME=VALUE");
      a.variables[value.substr(0, eq)] = DefineValue(value.substr(eq + 1));
    } else {
      throw HostError("unknown option " + flag);
    }
  }
  if (a.options.dllPath.empty()) throw HostError("--dll is required");
  if (a.options.outFolder.empty()) throw HostError("--out is required");
  if (a.sources.empty()) throw HostError("give at least one --script or --step");
  if (a.options.videoWidth == 0) {
    a.options.videoWidth = a.options.width;
    a.options.videoHeight = a.options.height;
  }
  return a;
}

std::vector<std::string> WideArguments() {
  int argc = 0;
  LPWSTR* argvW = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> argv;
  for (int i = 0; i < argc; ++i) argv.push_back(Narrow(argvW[i]));
  LocalFree(argvW);
  return argv;
}

void PrintUsage() {
  Say("usage: belumira_host.exe --dll <path> --out <folder> [--size WxH] [--video WxH]\n"
      "       [--define NAME=VALUE]... [--command-timeout S] (--script <file> | --step \"<command>\")...\n"
      "commands:\n");
  for (const auto& [name, entry] : CommandRegistry::Instance().All()) Say("  %s\n", entry.usage);
}

std::string ExeFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p = path;
  return Narrow(p.substr(0, p.find_last_of(L'\\')));
}

int RunAll(const Arguments& args, Watchdog& watchdog) {
  const int made = SHCreateDirectoryExW(nullptr, args.options.outFolder.c_str(), nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
    throw HostError("cannot create the out folder " + Narrow(args.options.outFolder));
  // Every script is read before anything starts, so a missing file fails
  // at once.
  std::vector<ScriptSource> scripts;
  int step = 0;
  for (const Source& source : args.sources)
    scripts.push_back(source.isFile ? ReadScriptFile(FullWindowsPath(source.text), source.text)
                                    : ScriptSource{"--step " + std::to_string(++step), {source.text}});
  bool ok = true;
  watchdog.SetStackFile(args.options.outFolder + L"\\hang-stacks.txt");
  {
    Session session(args.options, watchdog);
    InstallCrashReport(&session.m_currentLine);
    session.m_variables = args.variables;
    session.m_variables["OUT"] = Narrow(args.options.outFolder);
    session.m_variables["DLL"] = Narrow(args.options.dllPath);
    session.m_variables["HOST_DIR"] = ExeFolder();
    // The user's documents folder, where the plug-in keeps its log and templates.
    wchar_t documents[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) == S_OK)
      session.m_variables["DOCUMENTS"] = Narrow(documents);
    wchar_t desktop[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop) == S_OK)
      session.m_variables["DESKTOP"] = Narrow(desktop);
    Say("host: output %dx%d, video %dx%d, out %s\n", args.options.width, args.options.height, args.options.videoWidth,
        args.options.videoHeight, Narrow(args.options.outFolder).c_str());

    for (const ScriptSource& script : scripts) {
      if (!RunScript(session, script)) {
        ok = false;
        break;
      }
    }
    // Guarded up to the library's unload at the end of this scope: its
    // detach handler runs there.
    watchdog.Arm("teardown", args.options.commandTimeoutSeconds);
    session.Teardown();
  }
  // The next run truncates the plug-in's log: a failed run keeps its own.
  if (!ok) {
    try {
      const std::wstring kept = args.options.outFolder + L"\\plugin-log.txt";
      if (CopyFileW(PluginLogPath().c_str(), kept.c_str(), FALSE))
        Say("  the plug-in's log: %s\n", Narrow(kept).c_str());
    } catch (const HostError&) {
      // no documents folder: no log to keep
    }
  }
  watchdog.Disarm();
  Say(ok ? "host: all commands passed\n" : "host: FAILED\n");
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  Arguments args;
  try {
    args = Parse(WideArguments());
  } catch (const HostError& error) {
    Say("host: %s\n", error.what());
    PrintUsage();
    return 2;
  }
  // The host initialises COM on the threads that call the plug-in, and the
  // plug-in relies on that (its camera uses DirectShow). One thread here.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) Say("host: CoInitializeEx failed 0x%08lX\n", static_cast<unsigned long>(com));
  // Before the plug-in is loaded: see watchdog.h.
  Watchdog watchdog;
  try {
    return RunAll(args, watchdog);
  } catch (const std::exception& error) {
    Say("FAILED host: %s\n", error.what());
    return 1;
  }
}
