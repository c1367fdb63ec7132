#pragma once
// The guests' link: built from the machine's own network addresses (a
// phone on the LAN reaches a private address, never a loopback one), or
// told plainly that phones cannot reach the server as it listens.
#include <string>
#include <vector>

namespace belumira {

struct GuestLink {
  std::string url;                 // what the Guests box offers
  bool reachable = false;          // a phone on the LAN can open it
  std::string why;                 // !reachable: what to change
  std::vector<std::string> other;  // links over the machine's other addresses
};

// `bind` as listened on, `guestUrl` the --guest-url option (it wins), and
// `addresses` the adapters' IPv4 addresses as dotted text.
GuestLink MakeGuestLink(const std::string& bind, int port, const std::string& guestUrl,
                        const std::vector<std::string>& addresses);

// The machine's IPv4 addresses (every adapter that is up); one backend per
// platform.
std::vector<std::string> AdapterAddresses();

}  // namespace belumira
