/*
 * Chooses the link guests are offered and, where phones cannot use it, the reason. The first case
 * that fits decides: the operator's own link, a loopback bind, a bind to one address, then the
 * machine's own addresses. In the last case the candidates are filtered and ordered by rank, the
 * front one becomes the link and the others go to the alternatives.
 */
#include "tools/web/guest_link.h"

#include <algorithm>
#include <cstdio>

namespace belumira {

namespace {

bool Parse(const std::string& a, unsigned (&b)[4]) {
  char tail = 0;
  return std::sscanf(a.c_str(), "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &tail) == 4 && b[0] < 256 && b[1] < 256 &&
         b[2] < 256 && b[3] < 256;
}

bool IsLoopback(const std::string& a) {
  unsigned b[4];
  return a == "localhost" || a == "::1" || (Parse(a, b) && b[0] == 127);
}

// 0 private (what a phone on the same LAN has), 1 other, -1 none of use.
int Rank(const std::string& a) {
  unsigned b[4];
  // Link-local 169.254 addresses and everything from 224 up (multicast and reserved) are no use in
  // a link.
  if (!Parse(a, b) || b[0] == 127 || b[0] == 0 || (b[0] == 169 && b[1] == 254) || b[0] >= 224) return -1;
  const bool isPrivate = b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] < 32) || (b[0] == 192 && b[1] == 168);
  return isPrivate ? 0 : 1;
}

std::string Url(const std::string& host, int port) { return "http://" + host + ":" + std::to_string(port) + "/"; }

}  // namespace

GuestLink MakeGuestLink(const std::string& bind, int port, const std::string& guestUrl,
                        const std::vector<std::string>& addresses) {
  GuestLink link;
  const std::string portText = std::to_string(port);
  if (!guestUrl.empty()) {
    link.url = guestUrl;
    link.reachable = true;
    return link;
  }
  if (IsLoopback(bind)) {
    link.url = Url("127.0.0.1", port);
    link.why = "Phones can't reach this link: belumira_web listens on this machine only (" + bind +
               "). Start it with --bind 0.0.0.0 and allow port " + portText + " in the Windows firewall.";
    return link;
  }
  if (!bind.empty() && bind != "0.0.0.0") {
    // A colon means IPv6, whose brackets keep the address apart from the port.
    link.url = Url(bind.find(':') != std::string::npos ? "[" + bind + "]" : bind, port);
    link.reachable = true;
    return link;
  }
  std::vector<std::string> usable;
  for (const std::string& a : addresses)
    if (Rank(a) >= 0 && std::find(usable.begin(), usable.end(), a) == usable.end()) usable.push_back(a);
  // Stable, so addresses of equal rank keep the adapters' order.
  std::stable_sort(usable.begin(), usable.end(),
                   [](const std::string& x, const std::string& y) { return Rank(x) < Rank(y); });
  if (usable.empty()) {
    link.url = Url("127.0.0.1", port);
    link.why =
        "Phones can't reach this link: this machine has no network address (is it on the LAN?). "
        "--guest-url sets the link by hand.";
    return link;
  }
  link.url = Url(usable.front(), port);
  link.reachable = true;
  for (std::size_t i = 1; i < usable.size(); ++i) link.other.push_back(Url(usable[i], port));
  return link;
}

}  // namespace belumira
