/*
 * Lists the IPv4 addresses of the interfaces that are up by walking the getifaddrs list, which
 * must be freed afterwards.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "tools/web/guest_link.h"

namespace belumira {

std::vector<std::string> AdapterAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    // An interface can come without an address, so the null check precedes the family.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_UP) == 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
      out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

}  // namespace belumira
