// The guests' link: a phone on the LAN must be able to open it, or the
// operator is told why not.
#include <gtest/gtest.h>

#include "tools/web/guest_link.h"

namespace belumira {
namespace {

struct Case {
  const char* name;
  std::string bind;
  std::string guestUrl;
  std::vector<std::string> addresses;
  std::string url;
  bool reachable;
  std::size_t others;
};

class GuestLinkTest : public ::testing::TestWithParam<Case> {};

TEST_P(GuestLinkTest, PointsWhereAPhoneCanReach) {
  const Case& c = GetParam();
  const GuestLink link = MakeGuestLink(c.bind, 8085, c.guestUrl, c.addresses);
  EXPECT_EQ(link.url, c.url);
  EXPECT_EQ(link.reachable, c.reachable);
  EXPECT_EQ(link.why.empty(), c.reachable) << link.why;
  EXPECT_EQ(link.other.size(), c.others);
}

INSTANTIATE_TEST_SUITE_P(
    Links, GuestLinkTest,
    ::testing::Values(
        // The default: this machine only; phones are told they can't.
        Case{"loopbackBind", "127.0.0.1", "", {"192.168.1.20"}, "http://127.0.0.1:8085/", false, 0},
        Case{"anyPrivateFirst",
             "0.0.0.0",
             "",
             {"127.0.0.1", "8.8.4.4", "169.254.9.9", "192.168.1.20"},
             "http://192.168.1.20:8085/",
             true,
             1},
        Case{"anyTenNet", "0.0.0.0", "", {"10.1.2.3"}, "http://10.1.2.3:8085/", true, 0},
        Case{"any172Private", "0.0.0.0", "", {"172.40.0.1", "172.20.0.5"}, "http://172.20.0.5:8085/", true, 1},
        // The machine's name resolving to the loopback address changes
        // nothing: the adapters are asked.
        Case{"anyOnlyLoopback", "0.0.0.0", "", {"127.0.0.1", "127.0.1.1"}, "http://127.0.0.1:8085/", false, 0},
        Case{"anyNoAdapters", "", "", {}, "http://127.0.0.1:8085/", false, 0},
        Case{"anyDuplicates", "0.0.0.0", "", {"192.168.0.2", "192.168.0.2"}, "http://192.168.0.2:8085/", true, 0},
        Case{"givenAddress", "192.168.5.5", "", {"10.0.0.1"}, "http://192.168.5.5:8085/", true, 0},
        Case{"guestUrlWins", "127.0.0.1", "http://party.example/", {"10.0.0.1"}, "http://party.example/", true, 0}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// The real adapters of this machine: at least the loopback one, as text.
TEST(GuestLinkAdaptersTest, ListsThisMachinesAddresses) {
  const std::vector<std::string> a = AdapterAddresses();
  ASSERT_FALSE(a.empty());
  bool loopback = false;
  for (const std::string& s : a) loopback = loopback || s.rfind("127.", 0) == 0;
  EXPECT_TRUE(loopback);
}

}  // namespace
}  // namespace belumira
