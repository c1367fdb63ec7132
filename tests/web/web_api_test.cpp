// The HTTP API: what guests and the operator can do, and that every bad
// request gets a clear status and changes nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "web/stuck_pipe.h"
#include "web/web_test_support.h"

namespace {

using nlohmann::json;
using webtest::kToken;
using webtest::RunningWebSender;

// Drives a running web sender over loopback HTTP and checks it from three sides: the status and
// body of an answer, the state the operator reads back, and the events that reached the test's
// plug-in. Each test starts a sender of its own, so message ids begin at 1. An accepted request is
// only queued; the dispatcher delivers it later, so the tests wait for events or for an idle
// dispatcher before they judge what was sent. Actions on a message must carry its current version,
// which the helpers read from the state first.
json State(RunningWebSender& s) {
  auto r = s.Client()->Get("/api/state", s.Operator());
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, 200);
  return json::parse(r->body);
}

// Parses without exceptions: an answer that is not JSON comes back as a discarded value, so a
// wrong status is reported with its body instead of ending the test in a throw.
json Post(RunningWebSender& s, const std::string& path, const json& body, int expect) {
  auto r = s.Client()->Post(path.c_str(), s.Operator(), body.dump(), "application/json");
  EXPECT_TRUE(r) << path;
  if (!r) return {};
  EXPECT_EQ(r->status, expect) << path << ": " << r->body;
  return json::parse(r->body, nullptr, false);
}

// An action on message `id` with the version the page last saw.
json Act(RunningWebSender& s, std::uint64_t id, const std::string& action, int expect, json body = json::object()) {
  // Read afresh for each action, so a 409 seen through this helper comes from the message's state
  // and not from a stale version. For an id that is not listed, no version is added.
  const json st = State(s);
  for (const json& m : st["messages"])
    if (m["id"] == id) body["version"] = m["version"];
  return Post(s, "/api/messages/" + std::to_string(id) + "/" + action, body, expect);
}

// Sends no Authorization header, as a guest would. A failed connection gives -1, which matches no
// HTTP status.
int GuestSubmit(RunningWebSender& s, const std::string& text) {
  auto r = s.Client()->Post("/api/guest/messages", json{{"text", text}}.dump(), "application/json");
  return r ? r->status : -1;
}

// Sends `head` as a raw request and returns the status of the answer: for
// requests that announce more than they send.
int RawStatus(int port, const std::string& head) {
  // A bare socket, because the HTTP client would work out Content-Length from the body it really
  // sends.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  ::send(fd, head.data(), head.size(), 0);
  // Zeroed, and read one byte short of its size, so the text sscanf gets is terminated whatever
  // arrives.
  char buf[512] = {};
  const ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
  ::close(fd);
  // "HTTP/1.1 413" is 12 characters, so a longer answer holds the whole status. %*d skips the
  // minor version. A closed connection or a failed read leaves -1.
  int status = -1;
  if (n > 12) std::sscanf(buf, "HTTP/1.%*d %d", &status);
  return status;
}

// One row of the table below. The name also becomes the test's name, so it must be unique and made
// of letters, digits or underscores.
struct BadRequest {
  const char* name;
  const char* method;
  std::string path;
  std::string auth;  // the Authorization header, or empty for none
  std::string body;
  int status;
  const char* error;  // part of the error text
};

class BadRequestTest : public ::testing::TestWithParam<BadRequest> {};

// The whole header value, so that a row can cut off its last character or send the token without
// the scheme.
const std::string kBearer = std::string("Bearer ") + kToken;

TEST_P(BadRequestTest, ClearStatusAndNothingChanged) {
  RunningWebSender s(GetParam().name);
  ASSERT_NE(s.Port(), 0);
  // Gives the rows a waiting message with id 1 and version 1 to act on, and gives the state
  // something a bad request could damage.
  ASSERT_EQ(GuestSubmit(s, "already here"), 202);
  // The whole state is compared later, so a row fails on any difference in it. The journal's size
  // also catches a record that the state would not show.
  const json before = State(s);
  const auto journal = s.JournalSize();

  const BadRequest& c = GetParam();
  httplib::Headers h;
  // No header at all and a wrong one are different cases: the first is answered 401, the second
  // 403.
  if (!c.auth.empty()) h.emplace("Authorization", c.auth);
  auto client = s.Client();
  httplib::Result r = std::string(c.method) == "GET" ? client->Get(c.path.c_str(), h)
                                                     : client->Post(c.path.c_str(), h, c.body, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, c.status) << r->body;
  const json body = json::parse(r->body, nullptr, false);
  ASSERT_TRUE(body.is_object()) << r->body;
  // A missing "error" reads as an empty string, in which no row's text is found, so it fails here
  // too.
  EXPECT_NE(body.value("error", "").find(c.error), std::string::npos) << r->body;

  EXPECT_EQ(State(s), before);
  EXPECT_EQ(s.JournalSize(), journal);
  // Without this wait, an event still on its way would be missed and the empty list would prove
  // nothing.
  EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
  EXPECT_TRUE(s.plugin.Events().empty());
}

// Sizes sit past their limits: 17000 letters plus 11 bytes of JSON make 17011, over 16384, while
// 511 letters are one over 510. Rows on message 1 with version 1 are refused for its state, as it
// is waiting; version 7 is refused as stale, and id 99 does not exist. In guestInvalidUtf8, \xC3
// opens a two-byte character that the closing quote breaks off.
INSTANTIATE_TEST_SUITE_P(
    Api, BadRequestTest,
    ::testing::Values(
        BadRequest{"stateWithoutToken", "GET", "/api/state", "", "", 401, "token is missing"},
        BadRequest{"sendWithoutToken", "POST", "/api/send", "", R"({"text":"hi"})", 401, "token is missing"},
        BadRequest{"approveWithoutToken", "POST", "/api/messages/1/approve", "", "", 401, "token is missing"},
        BadRequest{"sendWrongToken", "POST", "/api/send", "Bearer wrong-token-wrong-token-xx", R"({"text":"hi"})", 403,
                   "wrong operator token"},
        BadRequest{"approveTokenOneCharShort", "POST", "/api/messages/1/approve", kBearer.substr(0, kBearer.size() - 1),
                   "", 403, "wrong operator token"},
        BadRequest{"tokenWithoutBearer", "POST", "/api/clear", kToken, "", 403, "wrong operator token"},
        BadRequest{"guestOversize", "POST", "/api/guest/messages", "",
                   R"({"text":")" + std::string(17000, 'a') + R"("})", 413, "larger than 16384"},
        BadRequest{"operatorOversize", "POST", "/api/send", kBearer, R"({"text":")" + std::string(17000, 'a') + R"("})",
                   413, "larger than 16384"},
        BadRequest{"guestMalformedJson", "POST", "/api/guest/messages", "", R"({"text": "unfinished)", 400,
                   "not a JSON object"},
        BadRequest{"guestJsonArray", "POST", "/api/guest/messages", "", R"(["text"])", 400, "not a JSON object"},
        BadRequest{"guestNoText", "POST", "/api/guest/messages", "", R"({"txt":"hi"})", 400, "needs a \"text\""},
        BadRequest{"guestTextNotString", "POST", "/api/guest/messages", "", R"({"text":42})", 400, "needs a \"text\""},
        BadRequest{"guestInvalidUtf8", "POST", "/api/guest/messages", "", "{\"text\":\"\xC3\"}", 400,
                   "not a JSON object"},
        BadRequest{"guestZeroCharacter", "POST", "/api/guest/messages", "", R"({"text":"a\u0000b"})", 422,
                   "zero character"},
        BadRequest{"guestTooLong", "POST", "/api/guest/messages", "", R"({"text":")" + std::string(511, 'a') + R"("})",
                   422, "longer than 510 bytes"},
        BadRequest{"settingsMalformed", "POST", "/api/settings", kBearer, "{approval: true}", 400, "not a JSON object"},
        BadRequest{"settingsWrongType", "POST", "/api/settings", kBearer, R"({"approval":"yes"})", 400,
                   "incomplete settings"},
        BadRequest{"settingsOutOfRange", "POST", "/api/settings", kBearer, R"({"rateCount":-1})", 400, "out of range"},
        BadRequest{"editMalformed", "POST", "/api/messages/1/edit", kBearer, R"({"text":)", 400, "not a JSON object"},
        BadRequest{"editUnknown", "POST", "/api/messages/99/edit", kBearer, R"({"text":"x"})", 404, "no such message"},
        BadRequest{"approveUnknown", "POST", "/api/messages/99/approve", kBearer, R"({"version":1})", 404,
                   "no such message"},
        BadRequest{"removeNotShown", "POST", "/api/messages/1/remove", kBearer, R"({"version":1})", 409,
                   "not on the screen"},
        BadRequest{"resendNeverShown", "POST", "/api/messages/1/resend", kBearer, R"({"version":1})", 409, "was shown"},
        BadRequest{"restoreNotRejected", "POST", "/api/messages/1/restore", kBearer, R"({"version":1})", 409,
                   "not rejected"},
        BadRequest{"approveNoBody", "POST", "/api/messages/1/approve", kBearer, "", 400, "not a JSON object"},
        BadRequest{"approveNoVersion", "POST", "/api/messages/1/approve", kBearer, "{}", 400, "\"version\""},
        BadRequest{"approveVersionText", "POST", "/api/messages/1/approve", kBearer, R"({"version":"1"})", 400,
                   "\"version\""},
        BadRequest{"approveStaleVersion", "POST", "/api/messages/1/approve", kBearer, R"({"version":7})", 409,
                   "changed meanwhile"},
        BadRequest{"pictureText", "POST", "/api/picture?name=x.png", kBearer, "this is a text file, not a PNG", 415,
                   "not a picture"},
        BadRequest{"pictureTruncatedPng", "POST", "/api/picture", kBearer, "\x89PNG\r\n\x1a\n", 415, "not a picture"},
        BadRequest{"stateBadAfter", "GET", "/api/state?after=soon", kBearer, "", 400, "whole numbers"},
        BadRequest{"attachUnlisted", "POST", "/api/attach", kBearer, R"({"handle":12345})", 404, "no such window"},
        BadRequest{"attachNoHandle", "POST", "/api/attach", kBearer, R"({"window":1})", 400, "needs a \"handle\""},
        BadRequest{"pictureBadWidth", "POST", "/api/picture?width=wide", kBearer, "PNG", 400, "whole numbers"},
        BadRequest{"pictureEmpty", "POST", "/api/picture", kBearer, "", 400, "empty"},
        BadRequest{"thumbnailUnknown", "GET", "/api/windows/777/thumbnail", kBearer, "", 404, "no such window"}),
    [](const ::testing::TestParamInfo<BadRequest>& i) { return i.param.name; });

// A picture over the pipe's 32 MiB and a body with no length are refused
// from their headers, before a byte of the body is read.
TEST(WebApiTest, RefusesFromTheHeadersAlone) {
  RunningWebSender s("headers");
  const std::string auth = std::string("Authorization: Bearer ") + kToken + "\r\n";
  // 32 MiB is 33554432 bytes, so this announces one byte too many. The token is right, which
  // leaves the size as the reason.
  EXPECT_EQ(
      RawStatus(s.Port(), "POST /api/picture HTTP/1.1\r\nHost: x\r\n" + auth + "Content-Length: 33554433\r\n\r\n"),
      413);
  // The length is allowed here but the token is missing. The 1000 bytes never come, so a server
  // that read the body first would keep this call waiting.
  EXPECT_EQ(RawStatus(s.Port(), "POST /api/picture HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n"), 401);
  // A chunked body announces no total, so its size cannot be checked in advance.
  EXPECT_EQ(RawStatus(s.Port(), "POST /api/guest/messages HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"),
            411);
  EXPECT_EQ(s.JournalSize(), 0u);
}

TEST(WebApiTest, GuestToScreenThroughTheOperator) {
  RunningWebSender s("flow");
  // The markup and the three-byte euro sign must come back exactly as sent, neither escaped nor
  // stripped.
  ASSERT_EQ(GuestSubmit(s, "Hello <b>from</b> table 4 \xE2\x82\xAC"), 202);
  json st = State(s);
  ASSERT_EQ(st["messages"].size(), 1u);
  const json m = st["messages"][0];
  EXPECT_EQ(m["text"], "Hello <b>from</b> table 4 \xE2\x82\xAC");
  EXPECT_EQ(m["state"], "waiting");
  EXPECT_EQ(m["from"], "guest 127.0.0.1");
  EXPECT_EQ(st["waiting"], 1);
  EXPECT_TRUE(s.Dispatcher().WaitIdle(1000));
  EXPECT_TRUE(s.plugin.Events().empty());  // nothing reaches the screen unapproved

  // An edit raises the version; the approval after it passes because Act reads the new one.
  Act(s, 1, "edit", 200, {{"text", "Hello from table 4 \xE2\x82\xAC"}});
  Act(s, 1, "approve", 200);
  Act(s, 1, "approve", 409);  // once only
  ASSERT_TRUE(s.plugin.WaitForEvents(1, 5000));
  EXPECT_EQ(s.plugin.Events()[0].kind, "text");
  EXPECT_EQ(s.plugin.Events()[0].text, "Hello from table 4 \xE2\x82\xAC");

  // Refused because the text has already gone out. The exact event count below shows that nothing
  // was sent for it.
  Act(s, 1, "edit", 409, {{"text", "changed on screen"}});
  Act(s, 1, "remove", 200);
  Act(s, 1, "resend", 200);
  // Takes id 2, which makes the guest's next message 3. The spaces and the line break around the
  // text are trimmed before it is sent.
  Post(s, "/api/send", {{"text", "  Welcome!\n"}}, 200);
  Post(s, "/api/clear", json::object(), 200);
  ASSERT_EQ(GuestSubmit(s, "second"), 202);
  Act(s, 3, "reject", 200);
  Act(s, 3, "reject", 409);

  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  // The 24 bytes are the signature (8), chunk length (4), "IHDR" (4), width (4) and height (4):
  // 0x140 is 320 and 0xc8 is 200, as in the query.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x40\0\0\0\xc8", 24) + " and the rest";
  auto r = s.Client()->Post("/api/picture?width=320&height=200&name=logo.png", s.Operator(), png, "image/png");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Must be a handle from the window list; an unlisted one is answered 404.
  Post(s, "/api/attach", {{"handle", 0x20020}}, 200);
  Post(s, "/api/detach", json::object(), 200);

  ASSERT_TRUE(s.plugin.WaitForEvents(8, 5000));
  const auto e = s.plugin.Events();
  // Exactly eight: text, delete, text again, the operator's text, clear, picture, attach, detach.
  // The edit, the rejection and the refused actions add none.
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[1].kind, "delete");
  // The delete carries the edited text, the one that went on screen, not the guest's first
  // wording.
  EXPECT_EQ(e[1].text, "Hello from table 4 \xE2\x82\xAC");
  EXPECT_EQ(e[2].kind, "text");
  EXPECT_EQ(e[3].text, "Welcome!");
  EXPECT_EQ(e[4].kind, "clear");
  EXPECT_EQ(e[5].kind, "picture");
  EXPECT_EQ(e[5].width, 320u);
  EXPECT_EQ(e[5].height, 200u);
  EXPECT_EQ(std::string(e[5].data.begin(), e[5].data.end()), png);
  EXPECT_EQ(e[6].kind, "attach");
  EXPECT_EQ(e[6].handle, 0x20020u);
  EXPECT_EQ(e[7].kind, "detach");
  EXPECT_EQ(s.plugin.Faults(), 0);

  st = State(s);
  // The list runs newest first, so index 0 is message 3 and index 2 is message 1.
  EXPECT_EQ(st["messages"][0]["state"], "rejected");
  EXPECT_EQ(st["messages"][1]["state"], "removed");  // the operator's, cleared
  EXPECT_EQ(st["messages"][2]["state"], "removed");
  // Counts deliveries, one for the approval and one for the resend; taking the text off does not
  // lower it.
  EXPECT_EQ(st["messages"][2]["shown"], 2);
  EXPECT_EQ(st["lastPicture"], "logo.png");
  EXPECT_TRUE(st["connected"].get<bool>());
}

TEST(WebApiTest, ApprovalOffAndTheRateLimit) {
  std::atomic<double> now{1000};  // read by the server's threads too
  // The clock refers to a local declared before the server, so it outlives the threads that read
  // it.
  RunningWebSender s("rate", [&now] { return now.load(); });
  // Two messages per 30 seconds: at 1000 the first two use up the allowance and the third gets
  // 429. At 1030 those two are exactly 30 seconds old and no longer count.
  Post(s, "/api/settings", {{"approval", false}, {"rateCount", 2}, {"rateSeconds", 30}, {"words", {"spam"}}}, 200);
  EXPECT_EQ(GuestSubmit(s, "one"), 202);
  EXPECT_EQ(GuestSubmit(s, "spam two"), 202);  // held, still counted
  auto r = s.Client()->Post("/api/guest/messages", json{{"text", "three"}}.dump(), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_NE(r->body.find("too many messages"), std::string::npos);
  now = now + 30;
  EXPECT_EQ(GuestSubmit(s, "four"), 202);
  ASSERT_TRUE(s.plugin.WaitForEvents(2, 5000));
  // Gives a wrongly sent "spam two" time to show up before the events are counted.
  EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
  const auto e = s.plugin.Events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].text, "one");
  EXPECT_EQ(e[1].text, "four");
  const json st = State(s);
  // Index 1 is "spam two" only because the refused "three" was never stored; otherwise "three"
  // would stand here.
  EXPECT_EQ(st["messages"][1]["state"], "held");
  EXPECT_EQ(st["messages"][1]["word"], "spam");
  EXPECT_EQ(st["approval"], false);
}

TEST(WebApiTest, PagesAndWindowList) {
  RunningWebSender s("pages");
  auto c = s.Client();
  auto guest = c->Get("/");
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->status, 200);
  EXPECT_NE(guest->body.find("guest-form"), std::string::npos);
  // With scripts limited to the page's own origin, inline script in a page does not run.
  EXPECT_NE(guest->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
  auto op = c->Get("/operator");
  ASSERT_TRUE(op);
  EXPECT_NE(op->body.find("id=\"queue\""), std::string::npos);
  auto qr = c->Get("/qrcode.js");
  ASSERT_TRUE(qr);
  EXPECT_EQ(qr->status, 200);
  EXPECT_GT(qr->body.size(), 1000u);

  auto list = c->Get("/api/windows", s.Operator());
  ASSERT_TRUE(list);
  const json w = json::parse(list->body);
  ASSERT_EQ(w["windows"].size(), 2u);
  // The title keeps its markup in the JSON, so whoever puts it into a page must escape it.
  EXPECT_EQ(w["windows"][1]["title"], "Camera <b>2</b>");
  // The handle goes into the path in decimal; 65552 is 0x10010.
  auto thumb = c->Get("/api/windows/65552/thumbnail", s.Operator());
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->status, 200);
  EXPECT_EQ(thumb->get_header_value("Content-Type"), "image/bmp");
  EXPECT_EQ(thumb->body.substr(0, 2), "BM");
}

// While the effect is off the requests wait in order; when it is back they
// go once each.
TEST(WebApiTest, RequestsWaitForThePlugin) {
  RunningWebSender s("offline");
  // Switched off before the first request, so that neither text can slip out early. Both are still
  // answered 200, since that only means queued.
  s.plugin.SetPresent(false);
  Post(s, "/api/send", {{"text", "first"}}, 200);
  Post(s, "/api/send", {{"text", "second"}}, 200);
  // Until a delivery has been tried and has failed, lastError would have nothing to report.
  ASSERT_TRUE(s.WaitForFailedDelivery(2));
  json st = State(s);
  EXPECT_FALSE(st["connected"].get<bool>());
  EXPECT_EQ(st["outbox"], 2);
  EXPECT_NE(st["lastError"].get<std::string>().find("not there"), std::string::npos);
  EXPECT_TRUE(s.plugin.Events().empty());
  // No new request follows: the dispatcher has to find the plug-in again by itself.
  s.plugin.SetPresent(true);
  ASSERT_TRUE(s.plugin.WaitForEvents(2, 5000));
  EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
  const auto e = s.plugin.Events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].text, "first");
  EXPECT_EQ(e[1].text, "second");
  st = State(s);
  EXPECT_EQ(st["outbox"], 0);
  EXPECT_EQ(st["lastError"], "");
}

// The pipe breaking midway: what went out is not sent again, the rest is.
TEST(WebApiTest, ABrokenPipeNeitherLosesNorDoubles) {
  RunningWebSender s("broken");
  s.plugin.SetPresent(false);
  for (const char* t : {"a", "b", "c"}) Post(s, "/api/send", {{"text", t}}, 200);
  ASSERT_TRUE(s.WaitForFailedDelivery(3));
  // Set while the plug-in is still away, or all three could go before the break. "b" then fails
  // and needs a new connection, which starts with a key block of its own.
  s.plugin.BreakAfterWrites(2);  // the key block and "a"
  s.plugin.SetPresent(true);
  ASSERT_TRUE(s.plugin.WaitForEvents(3, 5000));
  EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
  const auto e = s.plugin.Events();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].text, "a");
  EXPECT_EQ(e[1].text, "b");
  EXPECT_EQ(e[2].text, "c");
  // Shows that the break really happened; over a single connection the order above would prove
  // little.
  EXPECT_GE(s.plugin.Connections(), 2);
}

// A Ctrl-C while the plug-in takes nothing (its pipe's write hangs): Run
// returns within the dispatcher's bound and says what was left.
TEST(WebApiTest, AStopWhileThePluginTakesNothingIsBounded) {
  auto stuck = std::make_shared<webtest::StuckPipe>();
  // Each client made here counts its own writes, so the key block passes on every connection and
  // the next write hangs.
  RunningWebSender s("stuck", nullptr, RunningWebSender::Defaults(), {"127.0.0.1"},
                     [stuck] { return std::make_unique<webtest::StuckClient>(stuck); });
  Post(s, "/api/send", {{"text", "first"}}, 200);
  Post(s, "/api/send", {{"text", "second"}}, 200);
  // The stop must meet a write that is already hanging; an earlier one might find nothing to wait
  // for.
  stuck->WaitStuck();
  s.End();
  EXPECT_EQ(s.ExitCode(), 0);
  const std::string printed = s.Printed();
  // Both count: "first" is stuck in its write and was never confirmed, and "second" is queued
  // behind it.
  EXPECT_NE(printed.find("belumira_web: 2 requests had not reached the plug-in at the stop"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("belumira_web: the plug-in's pipe did not answer within 3000 ms"), std::string::npos)
      << printed;
  EXPECT_EQ(stuck->Returned(), 0) << "the stop waited for the write";
  // Lets the abandoned write finish before the test ends, so no thread stays blocked in the pipe.
  stuck->OpenAndWaitReturned();
}

}  // namespace
