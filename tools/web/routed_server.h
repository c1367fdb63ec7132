#pragma once
// cpp-httplib's routing without its sockets: the connection gate reads a
// request whole and hands it here as bytes; the library parses it, runs
// the handlers registered on it and writes the response into a string.
//
// Threads: Handle from any number of threads at once, after every route is
// registered.
#include <httplib.h>

#include <string>

#include "tools/web/connection_gate.h"

namespace belumira {

class RoutedServer : public httplib::Server {
 public:
  RoutedServer();
  // `last`: the request was parked and must be answered now.
  ConnectionGate::Answer Handle(const std::string& request, const ConnectionGate::Peer& peer, bool last = false);
  // From inside a route's handler, on Handle's thread: answer this request
  // later instead (the gate parks it for at most `ms` and routes it again
  // when woken). False when it must be answered now; the handler then
  // answers as usual, else it leaves the response alone.
  static bool ParkThisRequest(std::uint32_t ms);
  // Routes `head` with a body that cannot be read: true, with the answer,
  // when a route answered without reading it (the pre-routing checks).
  bool AnswerFromHead(const std::string& head, const ConnectionGate::Peer& peer, ConnectionGate::Answer& answer);
};

}  // namespace belumira
