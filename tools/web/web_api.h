#pragma once
// The HTTP face of the desk: the guest page and its one submit call, the
// operator page and its calls (behind the operator token), the size caps.
//
// Threads: the handlers run on the server's pool threads; they reach shared
// state only through the desk, the dispatcher and the window list.
#include <cstddef>
#include <functional>
#include <string>

#include "base/limits.h"
#include "tools/web/guest_link.h"
#include "tools/web/moderation_desk.h"
#include "tools/web/screen_dispatcher.h"
#include "tools/web/window_list.h"

namespace httplib {
class Server;
}

namespace belumira {

struct WebConfig {
  std::string token;                                // the operator's; never empty
  GuestLink guest;                                  // what the operator page offers guests (link, QR code)
  std::size_t maxBody = 16 * 1024;                  // every request but a picture
  std::size_t maxPicture = kMaxPictureBytesOnWire;  // the pipe's limit
  std::size_t stateMessages = 200;                  // newest messages in /api/state
  std::uint32_t maxWaitMs = 20000;                  // longest wait of /api/state?after=
  // Asks the server to answer the request being handled later (at most `ms`
  // from now, or once the desk changed): false when it must answer now.
  // Unset: answered at once. A handler never waits itself.
  std::function<bool(std::uint32_t ms)> park;
};

class WebApi {
 public:
  WebApi(ModerationDesk& desk, ScreenDispatcher& dispatcher, WindowList& windows, WebConfig config,
         std::function<double()> now);
  // Routes, caps and the access check onto `server`.
  void Register(httplib::Server& server);

 private:
  ModerationDesk& m_desk;
  ScreenDispatcher& m_dispatcher;
  WindowList& m_windows;
  WebConfig m_config;
  std::function<double()> m_now;
};

// Equal in constant time for equal lengths, so the token cannot be guessed
// byte by byte from response times.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace belumira
