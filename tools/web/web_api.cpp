/*
 * Turns HTTP requests into calls on the desk, the dispatcher and the window list, and turns what
 * they return into JSON, pages, CSV or image bytes. Register installs one handler that runs ahead
 * of all routes and sets the common headers, checks the operator token and checks the declared
 * body length; only what it leaves unhandled reaches a route. The routes check the shape of the
 * input, such as types, digits and ids, and leave decisions to the desk, whose status and body go
 * back through Reply. The handlers capture this object and its references, so these must live as
 * long as the server still handles requests.
 */
#include "tools/web/web_api.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/web/page_assets.h"
#include "tools/web/picture_format.h"

namespace belumira {

using nlohmann::json;

namespace {

// Only our own files may run or load in the pages, so a text that slipped
// past the escaping still could not run script.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
    "form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Called first in the pre-routing handler, so refusals such as 401 or 413 carry these headers as
// well as the pages do. The no-store keeps guests' messages and the desk's state out of browser
// caches.
void SetCommonHeaders(httplib::Response& res) {
  res.set_header("Content-Security-Policy", kPolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
}

// With its default settings dump throws on invalid UTF-8. The replace handler writes a replacement
// character instead, so one bad byte in a name or window title cannot turn a whole reply into a
// failure.
void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void Reply(httplib::Response& res, const DeskResult& r) { Reply(res, r.status, r.body); }

void Error(httplib::Response& res, int status, const std::string& text) { Reply(res, status, json{{"error", text}}); }

// A new route under /api/ needs the token unless it is placed under /api/guest/. So /api/state is
// the operator's and /api/guest/info is open. The pages themselves, /operator included, are
// outside /api/ and load without a token, because a browser opening a link sends no Authorization
// header.
bool IsOperatorPath(const std::string& path) {
  return path.rfind("/api/", 0) == 0 && path.rfind("/api/guest/", 0) != 0;
}

// The JSON object of a request, or false after an error reply.
bool BodyObject(const httplib::Request& req, httplib::Response& res, json& out) {
  // The false turns off exceptions, so malformed text gives a discarded value instead of a throw.
  // An empty body counts as malformed too: a call that needs no fields must still send {}.
  out = json::parse(req.body, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    Error(res, 400, "the body is not a JSON object");
    return false;
  }
  return true;
}

// Takes plain decimal digits only: no sign, space or empty string. On failure v keeps its old
// value.
bool ParseU32(const std::string& s, std::uint32_t& v) {
  // Ten digits reach at most 9999999999, which fits 64 bits, so x cannot overflow before the range
  // check below. That check lets 4294967295 through and refuses 4294967296.
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (x > 0xFFFFFFFFull) return false;
  v = static_cast<std::uint32_t>(x);
  return true;
}

// The id a guest page makes for itself: 16 to 64 letters, digits or dashes.
bool IsGuestId(const std::string& s) {
  if (s.size() < 16 || s.size() > 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

}  // namespace

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the whole length and judged once at the end; leaving the loop at
  // the first mismatch would make the time depend on how many leading bytes were right.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

WebApi::WebApi(ModerationDesk& desk, ScreenDispatcher& dispatcher, WindowList& windows, WebConfig config,
               std::function<double()> now)
    : m_desk(desk), m_dispatcher(dispatcher), m_windows(windows), m_config(std::move(config)), m_now(std::move(now)) {}

void WebApi::Register(httplib::Server& server) {
  // The server-wide limit has to let a picture through; maxBody for the other POST and PUT
  // requests is applied in the handler below.
  server.set_payload_max_length(m_config.maxPicture);

  // Runs before the body is read: a request without the token, or larger
  // than its route takes, is answered without reading what it sends.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    SetCommonHeaders(res);
    if (IsOperatorPath(req.path)) {
      const std::string auth = req.get_header_value("Authorization");
      const std::string prefix = "Bearer ";
      // No header at all gets 401 with a challenge, while a header that is there but wrong gets
      // 403, so a page can tell "not signed in" from "the token no longer holds".
      if (auth.empty()) {
        res.set_header("WWW-Authenticate", "Bearer");
        Error(res, 401, "the operator token is missing");
        return httplib::Server::HandlerResponse::Handled;
      }
      // The prefix test comes first, so substr runs only on a string at least as long as the
      // prefix.
      if (auth.rfind(prefix, 0) != 0 || !SameSecret(auth.substr(prefix.size()), m_config.token)) {
        Error(res, 403, "wrong operator token");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (req.method == "POST" || req.method == "PUT") {
      // The cap is chosen by the exact path, so each POST or PUT other than /api/picture, guest
      // calls included, gets maxBody.
      const std::size_t cap = req.path == "/api/picture" ? m_config.maxPicture : m_config.maxBody;
      // Without a declared length the size would be known only after reading, so a chunked upload
      // is turned away here.
      if (!req.has_header("Content-Length")) {
        Error(res, 411, "the request needs a Content-Length");
        return httplib::Server::HandlerResponse::Handled;
      }
      const std::string length = req.get_header_value("Content-Length");
      char* end = nullptr;
      // A number too big for the type comes back as the largest value and so exceeds the cap.
      // "12x" leaves end at the x and is refused. An empty string would leave end at its
      // terminator, hence the separate empty test.
      const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
      if (length.empty() || *end != 0 || n > cap) {
        Error(res, 413, "the request is larger than " + std::to_string(cap) + " bytes");
        // The body has not been read. On a connection kept open its bytes would be taken for the
        // start of the next request.
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Each handler keeps a reference to its entry in the asset table, not to anything local to the
  // loop, so it stays valid after Register returns.
  for (std::size_t i = 0; i < kPageAssetCount; ++i) {
    const PageAsset& a = kPageAssets[i];
    server.Get(a.path, [&a](const httplib::Request&, httplib::Response& res) {
      res.set_content(reinterpret_cast<const char*>(a.data), a.size, a.contentType);
    });
  }
  auto page = [](const char* path) {
    for (std::size_t i = 0; i < kPageAssetCount; ++i)
      if (std::string(kPageAssets[i].path) == path) return &kPageAssets[i];
    return static_cast<const PageAsset*>(nullptr);
  };
  // Looked up once at registration. The asset table must contain both pages under these paths,
  // since the handlers for the short addresses use the pointers directly.
  const PageAsset* guest = page("/guest.html");
  const PageAsset* op = page("/operator.html");
  server.Get("/", [guest](const httplib::Request&, httplib::Response& res) {
    res.set_content(reinterpret_cast<const char*>(guest->data), guest->size, guest->contentType);
  });
  server.Get("/operator", [op](const httplib::Request&, httplib::Response& res) {
    res.set_content(reinterpret_cast<const char*>(op->data), op->size, op->contentType);
  });

  server.Post("/api/guest/messages", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!BodyObject(req, res, body)) return;
    const auto t = body.find("text");
    if (t == body.end() || !t->is_string()) return Error(res, 400, "the body needs a \"text\"");
    // Both fields are optional and stay empty when left out, but one that is present with the
    // wrong type, or a guest id of the wrong form, is refused rather than ignored.
    std::string guestId, name;
    if (const auto g = body.find("guest"); g != body.end()) {
      if (!g->is_string() || !IsGuestId(g->get<std::string>())) return Error(res, 400, "the guest id is not one");
      guestId = g->get<std::string>();
    }
    if (const auto n = body.find("name"); n != body.end()) {
      if (!n->is_string()) return Error(res, 400, "the name must be a text");
      name = n->get<std::string>();
    }
    // The sender's address comes from the connection, not from the body, so a page cannot state it
    // for itself.
    Reply(res, m_desk.GuestSubmit(req.remote_addr, t->get<std::string>(), m_now(), guestId, name));
  });

  server.Get("/api/guest/info",
             [this](const httplib::Request&, httplib::Response& res) { Reply(res, 200, m_desk.GuestInfo()); });

  // At most 18 digits keeps the id below 10^18, so strtoull cannot overflow on it; a longer id
  // matches no route. The same pattern guards the ids of the other message and repeat routes.
  server.Get(R"(/api/guest/messages/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::uint64_t id = std::strtoull(std::string(req.matches[1]).c_str(), nullptr, 10);
    Reply(res, m_desk.GuestMessageState(id, req.get_param_value("guest")));
  });

  // Reads no body, unlike the other message actions further down, which demand a JSON object.
  server.Post(R"(/api/messages/(\d{1,18})/block)", [this](const httplib::Request& req, httplib::Response& res) {
    Reply(res, m_desk.Block(std::strtoull(std::string(req.matches[1]).c_str(), nullptr, 10)));
  });

  server.Get("/api/statistics",
             [this](const httplib::Request&, httplib::Response& res) { Reply(res, 200, m_desk.Statistics()); });

  server.Get("/api/messages.csv", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"belumira-messages.csv\"");
    res.set_content(m_desk.MessagesCsv(), "text/csv; charset=utf-8");
  });

  server.Post("/api/repeats", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!BodyObject(req, res, body)) return;
    Reply(res, m_desk.AddRepeat(body));
  });

  // The pattern admits just these three words, so RepeatAction gets no other action. POST
  // /api/repeats/7/pause becomes RepeatAction("pause", 7).
  server.Post(R"(/api/repeats/(\d{1,18})/(pause|resume|remove))", [this](const httplib::Request& req,
                                                                         httplib::Response& res) {
    Reply(res, m_desk.RepeatAction(req.matches[2], std::strtoull(std::string(req.matches[1]).c_str(), nullptr, 10)));
  });

  server.Post("/api/unblock", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!BodyObject(req, res, body)) return;
    Reply(res, m_desk.Unblock(body));
  });

  // With ?after=REV the answer comes (within ?wait= ms) once the desk has
  // changed past REV: the pages learn of a change as it happens. The
  // request is parked meanwhile, holding no thread.
  server.Get("/api/state", [this](const httplib::Request& req, httplib::Response& res) {
    // Zero stands for "not given", so a request without parameters, or with after=0, is answered
    // at once.
    std::uint32_t after = 0, wait = 0;
    if ((req.has_param("after") && !ParseU32(req.get_param_value("after"), after)) ||
        (req.has_param("wait") && !ParseU32(req.get_param_value("wait"), wait)))
      return Error(res, 400, "after and wait must be whole numbers");
    // With the default limit a request for wait=60000 is held for 20000 ms at most.
    wait = std::min(wait, m_config.maxWaitMs);
    // Only a page up to date waits: one that asks after a count the desk
    // never reached was open across a restart (the count starts afresh).
    if (after > 0 && wait > 0 && m_desk.Revision() == after && m_config.park && m_config.park(wait)) return;
    // Reached when the page is behind, asked for no wait, or could not be parked. When park
    // returned true the handler has already left without writing a reply, because the server
    // answers that request later.
    json state = m_desk.State(m_config.stateMessages);
    // Taken once, so the four fields below come from the same reading of the dispatcher rather
    // than from separate moments.
    const ScreenDispatcher::Status s = m_dispatcher.Current();
    state["connected"] = s.connected;
    state["outbox"] = s.waiting;
    state["delivered"] = s.delivered;
    state["lastError"] = s.lastError;
    state["guestUrl"] = m_config.guest.url;
    state["guestReachable"] = m_config.guest.reachable;
    state["guestProblem"] = m_config.guest.why;
    state["guestOther"] = m_config.guest.other;
    Reply(res, 200, state);
  });

  server.Post("/api/send", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!BodyObject(req, res, body)) return;
    const auto t = body.find("text");
    if (t == body.end() || !t->is_string()) return Error(res, 400, "the body needs a \"text\"");
    Reply(res, m_desk.OperatorSend(t->get<std::string>(), m_now()));
  });

  server.Post(R"(/api/messages/(\d{1,18})/(approve|reject|restore|resend|remove|edit|move))",
              [this](const httplib::Request& req, httplib::Response& res) {
                json body;
                const std::string action = req.matches[2];
                // Required for all seven actions, as one route serves them; an action without
                // fields of its own still needs {}.
                if (!BodyObject(req, res, body)) return;
                const std::uint64_t id = std::strtoull(std::string(req.matches[1]).c_str(), nullptr, 10);
                Reply(res, m_desk.Act(action, id, body));
              });

  server.Post("/api/clear", [this](const httplib::Request&, httplib::Response& res) { Reply(res, m_desk.Clear()); });

  server.Post("/api/settings", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!BodyObject(req, res, body)) return;
    Reply(res, m_desk.ChangeSettings(body));
  });

  server.Post("/api/picture", [this](const httplib::Request& req, httplib::Response& res) {
    // Stay zero when the page does not give them, and are passed to the desk like that. They are
    // the size asked for, separate from the picture's own size in info.
    std::uint32_t width = 0, height = 0;
    if ((req.has_param("width") && !ParseU32(req.get_param_value("width"), width)) ||
        (req.has_param("height") && !ParseU32(req.get_param_value("height"), height)))
      return Error(res, 400, "width and height must be whole numbers");
    if (req.body.empty()) return Error(res, 400, "the picture is empty");
    PictureInfo info;
    // The format is judged from the bytes; the request's Content-Type is not looked at. This comes
    // before the desk is called, so an unreadable file changes nothing there.
    if (!ReadPictureInfo(reinterpret_cast<const std::uint8_t*>(req.body.data()), req.body.size(), info))
      return Error(res, 415,
                   "not a picture the plug-in can show: BMP, DDS, DIB, HDR, JPG, PFM, PNG, PPM or TGA, "
                   "at most 16384 pixels a side");
    std::string name = req.get_param_value("name");
    // A name is only a label, so a bad one is replaced and does not fail the upload. The limit of
    // 200 counts bytes, not characters.
    if (name.size() > 200 || !IsValidUtf8(name)) name = "picture";
    // The bytes are copied out of the request, whose body does not outlive its handling, into
    // shared read-only storage that can be passed along without copying again.
    auto data = std::make_shared<const std::vector<std::uint8_t>>(req.body.begin(), req.body.end());
    DeskResult r = m_desk.Picture(std::move(data), width, height, name, m_now());
    // Only a success gains the picture's details; a refusal from the desk goes out with its body
    // as it was.
    if (r.status < 300)
      r.body["picture"] = json{{"format", info.format}, {"width", info.width}, {"height", info.height}};
    Reply(res, r);
  });

  server.Post("/api/picture/off",
              [this](const httplib::Request&, httplib::Response& res) { Reply(res, m_desk.PictureOff()); });

  server.Get("/api/windows", [this](const httplib::Request&, httplib::Response& res) {
    json list = json::array();
    for (const WindowList::Window& w : m_windows.Visible())
      list.push_back(json{{"handle", w.handle}, {"title", w.title}});
    Reply(res, 200, json{{"windows", list}});
  });

  server.Get(R"(/api/windows/(\d{1,10})/thumbnail)", [this](const httplib::Request& req, httplib::Response& res) {
    std::uint32_t handle = 0;
    std::string type, bytes;
    // The route allows ten digits, which can exceed 32 bits, so ParseU32 may still refuse, as with
    // 4294967296. That gets the same 404 as a window that is gone.
    if (!ParseU32(req.matches[1], handle) || !m_windows.Thumbnail(handle, type, bytes))
      return Error(res, 404, "no such window");
    res.set_content(bytes, type.c_str());
  });

  server.Post("/api/attach", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!BodyObject(req, res, body)) return;
    const auto h = body.find("handle");
    // Refuses negative numbers, fractions and strings. The comparison below reads the value as 64
    // bits, so 4294967297 is not cut down to 1 and matched to another window.
    if (h == body.end() || !h->is_number_unsigned()) return Error(res, 400, "the body needs a \"handle\"");
    // Only a window of the list: the page cannot make us name any handle.
    for (const WindowList::Window& w : m_windows.Visible())
      if (w.handle == h->get<std::uint64_t>()) return Reply(res, m_desk.Attach(w.handle, w.title));
    // Also the answer when the window closed between the page's last listing and this call, since
    // the list is read afresh each time.
    Error(res, 404, "no such window");
  });

  server.Post("/api/detach", [this](const httplib::Request&, httplib::Response& res) { Reply(res, m_desk.Detach()); });
}

}  // namespace belumira
