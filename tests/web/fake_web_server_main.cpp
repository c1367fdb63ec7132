// The web sender natively, with the fake plug-in pipe and window list, for
// the browser test: what reaches the "plug-in" is appended to --events FILE
// as JSON lines. Ends when its standard input closes; a line "absent" or
// "present" on it takes the plug-in's pipe away or brings it back.
//
//   web_fake_server --events FILE [belumira_web options]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_plugin_pipe.h"
#include "fakes/fake_window_list.h"
#include "tools/web/web_app.h"

int main(int argc, char** argv) {
  std::string eventsPath;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--events" && i + 1 < argc)
      eventsPath = argv[++i];
    else
      args.push_back(argv[i]);
  }
  belumira::WebOptions options;
  if (const std::string why = belumira::ParseWebOptions(args, options); !why.empty() || eventsPath.empty()) {
    std::fprintf(stderr, "web_fake_server: %s\n%s", why.empty() ? "--events FILE is needed" : why.c_str(),
                 belumira::kWebUsage);
    return 2;
  }
  belumira::fakes::FakePluginPipe plugin;
  belumira::fakes::FakeWindowList windows;
  belumira::WebPlatform platform;
  platform.pipe = [&plugin] { return plugin.NewClient(); };
  platform.random = belumira::RandomBytes;
  platform.windows = &windows;
  platform.retryMs = 50;
  belumira::WebApp app(options, platform);

  bool done = false;
  std::thread events([&] {
    std::size_t written = 0;
    std::ofstream out(eventsPath, std::ios::app);
    while (!done) {
      plugin.WaitForEvents(written + 1, 50);
      const auto all = plugin.Events();
      for (; written < all.size(); ++written) {
        const auto& e = all[written];
        nlohmann::json line = {{"kind", e.kind}, {"text", e.text}, {"handle", e.handle}, {"bytes", e.data.size()}};
        // Each picture beside the events, for a person to look at.
        if (e.kind == "picture") {
          const std::string file = eventsPath + ".picture-" + std::to_string(written) + ".img";
          std::ofstream(file, std::ios::binary)
              .write(reinterpret_cast<const char*>(e.data.data()), static_cast<std::streamsize>(e.data.size()));
          line["file"] = file;
        }
        out << line.dump() << "\n";
      }
      out.flush();
    }
  });
  std::thread watch([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "absent") plugin.SetPresent(false);
      if (line == "present") plugin.SetPresent(true);
    }
    // Wait until the server is up before asking it to stop.
    while (app.Port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    app.Stop();
  });
  const int code = app.Run(stdout);
  watch.join();
  done = true;
  events.join();
  return code;
}
