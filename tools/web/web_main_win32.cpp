// belumira_web: the web sender. A local page where the operator approves,
// edits and sends guests' messages, pictures and a window to the plug-in;
// guests send from their phones. Usage: kWebUsage in web_app.cpp, or --help.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "belumira_version.h"
#include "tools/pipe/pipe_client_win32.h"
#include "tools/web/utf8_win32.h"
#include "tools/web/web_app.h"
#include "tools/web/window_list_win32.h"

namespace {

belumira::WebApp* g_app = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (g_app != nullptr) g_app->Stop();
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> args = belumira::Utf8Arguments(argc, argv);
  belumira::WebOptions options;
  if (const std::string why = belumira::ParseWebOptions(args, options); !why.empty()) {
    if (why == "version") {
      std::printf("belumira_web %s\n", BELUMIRA_VERSION);
      return 0;
    }
    if (why != "help") std::fprintf(stderr, "belumira_web: %s\n", why.c_str());
    std::fprintf(why == "help" ? stdout : stderr, "%s", belumira::kWebUsage);
    return why == "help" ? 0 : 2;
  }
  belumira::WindowListWin32 windows;
  belumira::WebPlatform platform;
  platform.pipe = [] { return std::make_unique<belumira::PipeClientWin32>(L"\\\\.\\pipe\\belumira"); };
  platform.random = belumira::RandomBytes;
  platform.windows = &windows;
  belumira::WebApp app(options, platform);
  g_app = &app;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  const int code = app.Run(stdout);
  g_app = nullptr;
  return code;
}
