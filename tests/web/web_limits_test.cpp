// The web sender's limits over real sockets on 127.0.0.1: oversized and
// slow requests are refused or timed out without starving anyone, the
// connection caps drop the oldest waiting connection, and the port can be
// taken again after a stop.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "tools/web/socket_io.h"
#include "web/raw_connection.h"
#include "web/web_storm.h"
#include "web/web_test_support.h"

namespace {

using nlohmann::json;
using webtest::kToken;
using webtest::RawConnection;
using webtest::RunningWebSender;

const std::string kGuestHead = "POST /api/guest/messages HTTP/1.1\r\nHost: x\r\n";

int GuestSubmit(RunningWebSender& s, const std::string& text) {
  auto r = s.Client()->Post("/api/guest/messages", json{{"text", text}}.dump(), "application/json");
  if (!r) std::fprintf(stderr, "guest: %s\n", httplib::to_string(r.error()).c_str());
  return r ? r->status : -1;
}

std::string GuestRequest(const std::string& text) {
  const std::string body = json{{"text", text}}.dump();
  return kGuestHead + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

template <class F>
bool WaitFor(F condition, int maxMs = 10000) {
  for (int i = 0; i < maxMs / 5; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Each oversized shape is refused from what it has sent so far, whatever
// its method or framing, and nothing reaches the board.
struct Oversized {
  const char* name;
  std::string head;
  std::string more;  // sent after the head, again and again while taken
  int status;
};

class OversizedTest : public ::testing::TestWithParam<Oversized> {};

TEST_P(OversizedTest, RefusedBeforeItIsBuffered) {
  RunningWebSender s(GetParam().name);
  RawConnection c(s.Port());
  bool taken = c.Send(GetParam().head);
  for (int i = 0; taken && i < 600; ++i) taken = c.Send(GetParam().more);
  EXPECT_EQ(c.Status(), GetParam().status);
  EXPECT_TRUE(c.ClosedByServer(10000));
  EXPECT_EQ(s.JournalSize(), 0u);
  EXPECT_EQ(GuestSubmit(s, "still here"), 202);
}

const std::string k31MiB = std::to_string(31 * 1024 * 1024);
const std::string kBlock(64 * 1024, 'a');

INSTANTIATE_TEST_SUITE_P(
    Limits, OversizedTest,
    ::testing::Values(
        Oversized{"deleteBody", "DELETE /api/messages/1 HTTP/1.1\r\nContent-Length: " + k31MiB + "\r\n\r\n", kBlock,
                  413},
        Oversized{"patchBody", "PATCH /api/settings HTTP/1.1\r\nContent-Length: " + k31MiB + "\r\n\r\n", kBlock, 413},
        Oversized{"putBody", "PUT /api/settings HTTP/1.1\r\nContent-Length: " + k31MiB + "\r\n\r\n", kBlock, 413},
        Oversized{"pictureWithoutToken", "POST /api/picture HTTP/1.1\r\nContent-Length: " + k31MiB + "\r\n\r\n", kBlock,
                  413},
        Oversized{"pictureWrongToken",
                  "POST /api/picture HTTP/1.1\r\nAuthorization: Bearer wrong-wrong-wrong-wrong\r\nContent-Length: " +
                      k31MiB + "\r\n\r\n",
                  kBlock, 413},
        // No route reads a DELETE's chunks: answered from the head, the
        // chunks dropped unread.
        Oversized{"chunkedDelete", "DELETE /api/guest/messages HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                  "10000\r\n" + kBlock + "\r\n", 404},
        // The operator's routes answer a missing token from the head alone.
        Oversized{"chunkedWithoutToken", "DELETE /api/messages/1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                  "10000\r\n" + kBlock + "\r\n", 401},
        Oversized{"chunkedPatch", "PATCH /api/guest/messages HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
                  "1000\r\n" + std::string(4096, 'a') + "\r\n", 413},
        Oversized{"manyHeaderLines", "GET / HTTP/1.1\r\n", "X-Long: " + std::string(8 * 1024 - 12, 'h') + "\r\n", 431},
        Oversized{"endlessHeaderLine", "GET / HTTP/1.1\r\nX-Long: ", kBlock, 431},
        Oversized{"endlessRequestLine", "GET /", kBlock, 414}),
    [](const ::testing::TestParamInfo<Oversized>& i) { return i.param.name; });

// 64 bodies of 31 MiB at once (without the token) were read whole and
// ended the process in bad_alloc, as did ten requests of 25,000 header
// lines of 8 KB; now each is refused from what it has sent so far.
TEST(WebLimitsTest, BigBodiesAndEndlessHeadsAtOnce) {
  RunningWebSender s("bigbodies");
  std::vector<std::thread> senders;
  std::atomic<int> bodies{0}, heads{0};
  for (int i = 0; i < 64; ++i)
    senders.emplace_back([&, i] {
      RawConnection c(s.Port());
      const char* method = i % 2 == 0 ? "DELETE" : "PATCH";
      bool taken = c.Send(std::string(method) + " /api/messages/1 HTTP/1.1\r\nContent-Length: " + k31MiB + "\r\n\r\n");
      for (int k = 0; taken && k < 496; ++k) taken = c.Send(kBlock);
      if (c.Status() == 413) ++bodies;
    });
  const std::string line = "X-Long: " + std::string(8 * 1024 - 12, 'h') + "\r\n";
  for (int i = 0; i < 10; ++i)
    senders.emplace_back([&] {
      RawConnection c(s.Port());
      bool taken = c.Send("GET / HTTP/1.1\r\n");
      for (int k = 0; taken && k < 25000; ++k) taken = c.Send(line);
      if (c.Status() == 431) ++heads;
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(bodies, 64);
  EXPECT_EQ(heads, 10);
  EXPECT_TRUE(s.Serving());
  EXPECT_EQ(GuestSubmit(s, "after the flood"), 202);
}

// The operator's picture keeps its 32 MiB; the same bytes without the
// token are refused from the head.
TEST(WebLimitsTest, OperatorPictureKeepsItsCap) {
  RunningWebSender s("picture");
  // A picture's header (the server checks it), then 20 MiB in all.
  std::string picture = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0", 24);
  picture.resize(20 * 1024 * 1024, 'P');
  auto r = s.Client()->Post("/api/picture?width=0&height=0", s.Operator(), picture, "application/octet-stream");
  ASSERT_TRUE(r);
  EXPECT_LT(r->status, 300) << r->body;
  ASSERT_TRUE(s.plugin.WaitForEvents(1, 20000));
  EXPECT_EQ(s.plugin.Events()[0].data.size(), picture.size());

  RawConnection c(s.Port());
  ASSERT_TRUE(c.Send("POST /api/picture HTTP/1.1\r\nContent-Length: " + std::to_string(picture.size()) + "\r\n\r\n"));
  EXPECT_EQ(c.Status(), 413);
}

// Refused from the head: no 100 Continue, no body read. Accepted: the
// client gets its 100 Continue and then the answer.
TEST(WebLimitsTest, ExpectContinue) {
  RunningWebSender s("continue");
  RawConnection over(s.Port());
  ASSERT_TRUE(over.Send(kGuestHead + "Expect: 100-continue\r\nContent-Length: 20000\r\n\r\n"));
  EXPECT_EQ(over.Status(), 413);

  const std::string body = json{{"text", "with continue"}}.dump();
  RawConnection ok(s.Port());
  ASSERT_TRUE(
      ok.Send(kGuestHead + "Expect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
  EXPECT_EQ(ok.Status(), 100);
  ASSERT_TRUE(ok.Send(body));
  EXPECT_EQ(ok.Status(), 202);
}

// Time-outs: an idle connection is closed; a head or a body that stops
// coming gets a 408 and is closed.
TEST(WebLimitsTest, SlowHeadSlowBodyIdle) {
  belumira::HttpLimits l;
  // Longer, so the other two have begun their requests before it ends.
  l.idleMs = 3000;
  l.headMs = 300;
  l.bodyMs = 300;
  RunningWebSender s("timeouts", nullptr, l);
  RawConnection idle(s.Port()), head(s.Port()), body(s.Port());
  ASSERT_TRUE(head.Send(kGuestHead));
  ASSERT_TRUE(body.Send(kGuestHead + "Content-Length: 100\r\n\r\n{\"text\":"));
  EXPECT_EQ(head.Status(), 408);
  EXPECT_EQ(body.Status(), 408);
  EXPECT_TRUE(idle.ClosedByServer(10000));
  EXPECT_EQ(idle.Receive(0), "");
  EXPECT_TRUE(head.ClosedByServer(10000));
  EXPECT_GE(s.Connections().timedOut, 3u);
}

// Over the per-address cap the oldest waiting connection of that address
// goes; over the total cap the oldest waiting of all.
TEST(WebLimitsTest, OldestWaitingMakesRoom) {
  belumira::HttpLimits l;
  l.maxPerAddress = 4;
  l.maxConnections = 6;
  RunningWebSender s("caps", nullptr, l);
  std::vector<RawConnection> a;
  for (int i = 0; i < 4; ++i) {
    a.emplace_back(s.Port(), "127.0.0.2");
    ASSERT_TRUE(a.back().Send("GET / HTTP/1.1\r\n"));  // a head under way
    ASSERT_TRUE(WaitFor([&] { return s.Connections().accepted == a.size(); }));
  }
  RawConnection fifth(s.Port(), "127.0.0.2");
  ASSERT_TRUE(fifth.Send(GuestRequest("fifth of one address")));
  EXPECT_EQ(fifth.Status(), 202);
  EXPECT_TRUE(a[0].ClosedByServer(10000));
  EXPECT_EQ(s.Connections().dropped, 1u);

  // Now a[1..3], fifth (idle, kept alive): 4; two more make 6.
  RawConnection b1(s.Port(), "127.0.0.3"), b2(s.Port(), "127.0.0.3");
  ASSERT_TRUE(WaitFor([&] { return s.Connections().accepted == 7; }));
  RawConnection c(s.Port(), "127.0.0.4");
  ASSERT_TRUE(c.Send(GuestRequest("over the total")));
  EXPECT_EQ(c.Status(), 202);
  EXPECT_TRUE(a[1].ClosedByServer(10000));
  EXPECT_EQ(s.Connections().dropped, 2u);
  EXPECT_LE(s.Connections().open, 6u);
}

// 150 slow connections and a flood of oversized requests from this
// machine, the guests on the same address: every guest still gets its
// answer and the process stays up (the time to answer is the benchmark's).
TEST(WebLimitsTest, GuestsAnsweredDuringSlowlorisAndFlood) {
  RunningWebSender s("storm");
  {
    auto r = s.Client()->Post("/api/settings", s.Operator(), json{{"approval", true}, {"rateCount", 0}}.dump(),
                              "application/json");
    ASSERT_TRUE(r && r->status == 200);
  }
  webtest::Storm storm(s.Port());
  ASSERT_TRUE(storm.WaitUntilRunning());
  for (int i = 0; i < 40; ++i) EXPECT_EQ(GuestSubmit(s, "guest " + std::to_string(i)), 202) << i;
  storm.Stop();
  EXPECT_TRUE(s.Serving());
  EXPECT_GT(storm.counts.oversized, 0);
  EXPECT_GT(s.Connections().dropped, 0u);
  EXPECT_GT(s.Connections().rejected, 0u);
  auto r = s.Client()->Get("/api/state", s.Operator());
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(r->body)["total"], 40);
}

// A second sender on a port in use is told so; after a stop (with a
// client still connected, so the old port has connections winding down)
// the port is taken again at once.
TEST(WebLimitsTest, PortInUseAndTakenAgain) {
  int port = 0;
  {
    RunningWebSender first("port1");
    port = first.Port();
    ASSERT_NE(port, 0);
    belumira::WebOptions o;
    o.port = port;
    o.token = kToken;
    o.journal = first.JournalPath() + ".second";
    belumira::WebPlatform p;
    p.pipe = [&first] { return first.plugin.NewClient(); };
    p.random = belumira::RandomBytes;
    p.windows = &first.windows;
    belumira::WebApp second(o, p);
    std::FILE* out = std::tmpfile();
    EXPECT_EQ(second.Run(out), 3);
    std::rewind(out);
    char text[512] = {};
    std::fread(text, 1, sizeof text - 1, out);
    std::fclose(out);
    std::remove(o.journal.c_str());
    EXPECT_NE(std::string(text).find("another program holds the port"), std::string::npos) << text;

    RawConnection kept(port);
    ASSERT_TRUE(kept.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(kept.Status(), 200);
  }
  std::string error;
  belumira::net::Socket s = belumira::net::kNoSocket;
  int again = port;
  EXPECT_EQ(belumira::net::Listen("127.0.0.1", again, 16, s, error), belumira::net::ListenResult::Listening) << error;
  EXPECT_EQ(again, port);
  belumira::net::Close(s);
}

// A Ctrl-C that comes before the server is made is kept: Run returns at
// once instead of serving on.
TEST(WebLimitsTest, StopBeforeRun) {
  belumira::fakes::FakePluginPipe plugin;
  belumira::fakes::FakeWindowList windows;
  belumira::WebOptions o;
  o.port = 0;
  o.token = kToken;
  o.journal = (std::filesystem::temp_directory_path() / ("belumira_web_stop_" + std::to_string(::getpid()))).string();
  belumira::WebPlatform p;
  p.pipe = [&plugin] { return plugin.NewClient(); };
  p.random = belumira::RandomBytes;
  p.windows = &windows;
  belumira::WebApp app(o, p);
  app.Stop();
  std::FILE* out = std::tmpfile();
  auto run = std::async(std::launch::async, [&] { return app.Run(out); });
  const bool returned = run.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!returned) app.Stop();
  EXPECT_TRUE(returned);
  EXPECT_EQ(run.get(), 0);
  std::fclose(out);
  std::filesystem::remove(o.journal);
}

}  // namespace
