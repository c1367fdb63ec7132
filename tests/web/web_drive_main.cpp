// web_drive: plays guest and operator against a running belumira_web over
// HTTP, for the scenario that feeds the real plug-in through the real web
// sender under Wine.
//
//   web_drive --port N --token TOKEN submit TEXT
//       a guest sends TEXT (waits up to 20 s for the server to come up)
//   web_drive --port N --token TOKEN approve-newest [TEXT]
//       the operator edits the newest waiting message to TEXT (if given),
//       approves it, and waits until it is shown (the pipe took it)
//   web_drive --port N --token TOKEN picture FILE NAME
//       the operator sends the picture FILE as NAME (as the page sends its
//       QR code), and waits until the pipe took it
//   web_drive --port N --token TOKEN picture-off | clear
//       Take the picture off, Clear the screen; waits until the pipe took it
//   web_drive --port N --token TOKEN repeat TEXT SECONDS
//       adds a repeating message, shown every SECONDS while the effect runs
// Exit codes: 0 done, 2 bad command line, 3 no server, 4 refused, 5 not delivered.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/web/utf8_win32.h"

namespace {

using nlohmann::json;

int Refused(const char* what, const httplib::Result& r) {
  std::fprintf(stderr, "web_drive: %s: %s\n", what,
               r ? (std::to_string(r->status) + " " + r->body).c_str() : "no answer");
  return r ? 4 : 3;
}

bool ReadFile(const wchar_t* path, std::string& out) {
  std::FILE* f = _wfopen(path, L"rb");
  if (f == nullptr) return false;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok && !out.empty();
}

// Waits until nothing the desk handed on is still on its way to the pipe.
int Delivered(httplib::Client& c, const httplib::Headers& op, const char* what) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    auto r = c.Get("/api/state", op);
    if (!r || r->status != 200) return Refused("state", r);
    if (json::parse(r->body)["outbox"] == 0) {
      std::printf("web_drive: %s delivered\n", what);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "web_drive: %s not delivered to the plug-in within 20 s\n", what);
  return 5;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::vector<std::string> a = belumira::Utf8Arguments(argc, argv);
  if (a.size() < 5 || a[0] != "--port" || a[2] != "--token") {
    std::fprintf(stderr,
                 "usage: web_drive --port N --token TOKEN (submit TEXT | approve-newest [TEXT] | picture FILE NAME |\n"
                 "       picture-off | clear | repeat TEXT SECONDS)\n");
    return 2;
  }
  const int port = std::atoi(a[1].c_str());
  const httplib::Headers op = {{"Authorization", "Bearer " + a[3]}};
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(1, 0);
  c.set_read_timeout(20, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);

  if (a[4] == "submit" && a.size() == 6) {
    for (;;) {
      auto r = c.Post("/api/guest/messages", json{{"text", a[5]}}.dump(), "application/json");
      if (r && r->status == 202) return 0;
      if (r || std::chrono::steady_clock::now() > until) return Refused("submit", r);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // not listening yet
    }
  }
  if (a[4] == "approve-newest" && a.size() <= 6) {
    auto r = c.Get("/api/state", op);
    if (!r || r->status != 200) return Refused("state", r);
    std::uint64_t id = 0, version = 0;
    const json state = json::parse(r->body);
    for (const json& m : state["messages"])
      if (m["state"] == "waiting" || m["state"] == "held") {
        id = m["id"].get<std::uint64_t>();
        version = m["version"].get<std::uint64_t>();
        break;
      }
    if (id == 0) {
      std::fprintf(stderr, "web_drive: no waiting message\n");
      return 4;
    }
    const std::string base = "/api/messages/" + std::to_string(id) + "/";
    if (a.size() == 6) {
      r = c.Post((base + "edit").c_str(), op, json{{"text", a[5]}, {"version", version}}.dump(), "application/json");
      if (!r || r->status != 200) return Refused("edit", r);
      version = json::parse(r->body)["message"]["version"].get<std::uint64_t>();
    }
    r = c.Post((base + "approve").c_str(), op, json{{"version", version}}.dump(), "application/json");
    if (!r || r->status != 200) return Refused("approve", r);
    while (std::chrono::steady_clock::now() < until) {
      r = c.Get("/api/state", op);
      if (!r || r->status != 200) return Refused("state", r);
      const json s = json::parse(r->body);
      // Shown: the pipe took it.
      bool shown = false;
      for (const json& m : s["messages"])
        if (m["id"] == id) shown = m["state"] == "shown";
      if (shown) {
        std::printf("web_drive: message %llu delivered\n", static_cast<unsigned long long>(id));
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "web_drive: not delivered to the plug-in within 20 s\n");
    return 5;
  }
  if (a[4] == "picture" && a.size() == 7) {
    std::string bytes;
    if (!ReadFile(argv[6], bytes)) {
      std::fprintf(stderr, "web_drive: cannot read %s\n", a[5].c_str());
      return 2;
    }
    const std::string path = "/api/picture?name=" + httplib::detail::encode_query_param(a[6]);
    auto r = c.Post(path.c_str(), op, bytes, "image/png");
    if (!r || r->status != 200) return Refused("picture", r);
    return Delivered(c, op, "picture");
  }
  if ((a[4] == "picture-off" || a[4] == "clear") && a.size() == 5) {
    auto r = c.Post(a[4] == "clear" ? "/api/clear" : "/api/picture/off", op, "{}", "application/json");
    if (!r || r->status != 200) return Refused(a[4].c_str(), r);
    return Delivered(c, op, a[4].c_str());
  }
  if (a[4] == "repeat" && a.size() == 7) {
    const double minutes = std::atof(a[6].c_str()) / 60;
    auto r = c.Post("/api/repeats", op, json{{"text", a[5]}, {"minutes", minutes}}.dump(), "application/json");
    if (!r || r->status != 200) return Refused("repeat", r);
    return 0;
  }
  std::fprintf(stderr, "web_drive: unknown command %s\n", a[4].c_str());
  return 2;
}
