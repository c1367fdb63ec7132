// What the desk promises an operator under pressure: a text is "shown" only
// once the pipe took it, a stale or second request cannot act twice, two
// desks cannot overwrite each other, a restart neither loses nor repeats an
// approved text, the token outlives a restart, and a page hears of a change
// as it happens.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "tools/web/journal.h"
#include "web/raw_connection.h"
#include "web/web_test_support.h"

namespace {

using nlohmann::json;
using webtest::RunningWebSender;

json Get(RunningWebSender& s, const std::string& path) {
  auto r = s.Client()->Get(path.c_str(), s.Operator());
  EXPECT_TRUE(r) << path;
  if (!r) return {};
  EXPECT_EQ(r->status, 200) << r->body;
  return json::parse(r->body);
}

json Message(RunningWebSender& s, std::uint64_t id) {
  const json st = Get(s, "/api/state");
  for (const json& m : st["messages"])
    if (m["id"] == id) return m;
  return {};
}

// {status, body} of an action on message `id` with `version`.
std::pair<int, json> Act(RunningWebSender& s, std::uint64_t id, const std::string& action, std::uint64_t version,
                         json body = json::object()) {
  body["version"] = version;
  auto r = s.Client()->Post(("/api/messages/" + std::to_string(id) + "/" + action).c_str(), s.Operator(), body.dump(),
                            "application/json");
  if (!r) return {-1, {}};
  return {r->status, json::parse(r->body, nullptr, false)};
}

void GuestSubmit(RunningWebSender& s, const std::string& text) {
  auto r = s.Client()->Post("/api/guest/messages", json{{"text", text}}.dump(), "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 202) << r->body;
}

int TextsOnPipe(RunningWebSender& s, const std::string& text) {
  int n = 0;
  for (const auto& e : s.plugin.Events()) n += e.kind == "text" && e.text == text;
  return n;
}

// Waits (bounded) until message `id` is in `state`.
bool WaitForState(RunningWebSender& s, std::uint64_t id, const std::string& state) {
  for (int i = 0; i < 500; ++i) {
    if (Message(s, id)["state"] == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A journal of a test's own that outlives a restart of the server; gone,
// with its token, when the test ends.
class TempJournal {
 public:
  explicit TempJournal(const std::string& name)
      : m_path((std::filesystem::temp_directory_path() /
                ("belumira_web_" + name + "_" + std::to_string(::getpid()) + ".journal"))
                   .string()) {
    Remove();
  }
  ~TempJournal() { Remove(); }
  const std::string& Path() const { return m_path; }
  belumira::WebOptions Options() const {
    belumira::WebOptions o = RunningWebSender::Defaults();
    o.journal = m_path;
    return o;
  }

 private:
  void Remove() const {
    std::filesystem::remove(m_path);
    std::filesystem::remove(m_path + ".token");
  }
  std::string m_path;
};

// Sent while the effect is off: on its way, not shown, until the pipe took it.
TEST(WebDeskTest, ShownOnlyOnceThePipeTookIt) {
  RunningWebSender s("onitsway");
  s.plugin.SetPresent(false);
  GuestSubmit(s, "while the effect is off");
  ASSERT_EQ(Act(s, 1, "approve", 1).first, 200);
  ASSERT_TRUE(s.WaitForFailedDelivery(1));
  json m = Message(s, 1);
  EXPECT_EQ(m["state"], "sending");
  EXPECT_EQ(m["shown"], 0);
  EXPECT_TRUE(s.plugin.Events().empty());
  s.plugin.SetPresent(true);
  ASSERT_TRUE(WaitForState(s, 1, "shown"));
  EXPECT_EQ(Message(s, 1)["shown"], 1);
  EXPECT_EQ(TextsOnPipe(s, "while the effect is off"), 1);
}

// A double click, or a page that had not heard of the first click: the
// second request carries the old version and is refused with the state.
TEST(WebDeskTest, ASecondClickCannotActAgain) {
  RunningWebSender s("doubleclick");
  GuestSubmit(s, "approve me once");
  ASSERT_EQ(Act(s, 1, "approve", 1).first, 200);
  for (const char* action : {"approve", "remove", "reject", "resend", "edit"}) {
    const auto [status, body] = Act(s, 1, action, 1, json{{"text", "x"}});
    EXPECT_EQ(status, 409) << action;
    EXPECT_TRUE(body["state"] == "sending" || body["state"] == "shown") << body;
    EXPECT_EQ(body["version"], 2) << body;
    EXPECT_EQ(body["message"]["lastAction"], "approved") << body;
  }
  ASSERT_TRUE(WaitForState(s, 1, "shown"));
  EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
  EXPECT_EQ(TextsOnPipe(s, "approve me once"), 1);
  EXPECT_EQ(s.plugin.Events().size(), 1u);  // nothing deleted it
}

// Two desks on one message: the second desk's edit is refused and told
// what the first did; the text on the board stays the first desk's.
TEST(WebDeskTest, TwoDesksCannotOverwriteEachOther) {
  RunningWebSender s("twodesks");
  GuestSubmit(s, "original");
  const std::uint64_t seen = Message(s, 1)["version"];  // both desks saw this
  ASSERT_EQ(Act(s, 1, "edit", seen, json{{"text", "desk A's words"}}).first, 200);
  const auto [status, body] = Act(s, 1, "edit", seen, json{{"text", "desk B's words"}});
  EXPECT_EQ(status, 409);
  EXPECT_NE(body["error"].get<std::string>().find("changed meanwhile: edited"), std::string::npos) << body;
  EXPECT_EQ(body["message"]["text"], "desk A's words");
  EXPECT_EQ(Message(s, 1)["text"], "desk A's words");
  // With the version it now has, desk B can go on.
  EXPECT_EQ(Act(s, 1, "approve", body["version"]).first, 200);
}

// A rejected message comes back (the undo of Reject) or is approved after
// all; a removed one is sent again.
TEST(WebDeskTest, RejectedAndRemovedCanBeBroughtBack) {
  RunningWebSender s("bringback");
  GuestSubmit(s, "first");
  GuestSubmit(s, "second");
  ASSERT_EQ(Act(s, 1, "reject", 1).first, 200);
  ASSERT_EQ(Act(s, 1, "restore", 2).first, 200);
  EXPECT_EQ(Message(s, 1)["state"], "waiting");
  ASSERT_EQ(Act(s, 2, "reject", 1).first, 200);
  ASSERT_EQ(Act(s, 2, "approve", 2).first, 200);
  ASSERT_TRUE(WaitForState(s, 2, "shown"));
  ASSERT_EQ(Act(s, 2, "remove", 3).first, 200);
  EXPECT_EQ(Message(s, 2)["state"], "removed");
  ASSERT_EQ(Act(s, 2, "resend", 4).first, 200);
  ASSERT_TRUE(WaitForState(s, 2, "shown"));
  EXPECT_EQ(TextsOnPipe(s, "second"), 2);
}

std::vector<std::string> ListedTexts(RunningWebSender& s) {
  std::vector<std::string> texts;
  const json st = Get(s, "/api/state");
  for (const json& m : st["messages"]) texts.push_back(m["text"]);
  return texts;
}

// A waiting message changes places with its waiting neighbour; a move that
// does not fit the message (not waiting, nothing past it, a stale version,
// no direction) is refused with its state, and the order outlives a
// restart. A move is no decision on the message: its version stays.
TEST(WebDeskTest, AWaitingMessageMovesUpAndDown) {
  const TempJournal journal("move");
  belumira::WebOptions o = journal.Options();
  using Texts = std::vector<std::string>;
  {
    RunningWebSender s("move1", nullptr, o);
    ASSERT_TRUE(s.Client()->Post("/api/settings", s.Operator(), json{{"rateCount", 0}}.dump(), "application/json"));
    for (const char* t : {"one", "two", "three", "four"}) GuestSubmit(s, t);
    ASSERT_EQ(Act(s, 3, "approve", 1).first, 200);  // "three" is no longer waiting
    ASSERT_EQ(ListedTexts(s), (Texts{"four", "three", "two", "one"}));
    // "one" up: past "two"; again: past "four", over the approved "three".
    ASSERT_EQ(Act(s, 1, "move", 1, json{{"dir", "up"}}).first, 200);
    EXPECT_EQ(ListedTexts(s), (Texts{"four", "three", "one", "two"}));
    ASSERT_EQ(Act(s, 1, "move", 1, json{{"dir", "up"}}).first, 200);
    EXPECT_EQ(ListedTexts(s), (Texts{"one", "three", "four", "two"}));
    EXPECT_EQ(Message(s, 1)["version"], 1);
    ASSERT_EQ(Act(s, 4, "move", 1, json{{"dir", "down"}}).first, 200);
    EXPECT_EQ(ListedTexts(s), (Texts{"one", "three", "two", "four"}));
    struct Refused {
      std::uint64_t id, version;
      json body;
      int status;
      const char* says;
    };
    const Refused refused[] = {
        {1, 1, {{"dir", "up"}}, 409, "first of the waiting ones already"},
        {4, 1, {{"dir", "down"}}, 409, "last of the waiting ones already"},
        {3, 2, {{"dir", "down"}}, 409, ", not waiting"},
        {2, 7, {{"dir", "up"}}, 409, "changed meanwhile"},
        {2, 1, {{"dir", "sideways"}}, 400, "needs a \"dir\""},
        {2, 1, json::object(), 400, "needs a \"dir\""},
        {9, 1, {{"dir", "up"}}, 404, "no such message"},
    };
    for (const Refused& r : refused) {
      const auto [status, body] = Act(s, r.id, "move", r.version, r.body);
      EXPECT_EQ(status, r.status) << r.says;
      EXPECT_NE(body["error"].get<std::string>().find(r.says), std::string::npos) << body;
      if (status == 409) EXPECT_TRUE(body.contains("state")) << body;
    }
    EXPECT_EQ(ListedTexts(s), (Texts{"one", "three", "two", "four"}));
  }
  {
    RunningWebSender s("move2", nullptr, o);
    ASSERT_NE(s.Port(), 0);
    EXPECT_EQ(ListedTexts(s), (Texts{"one", "three", "two", "four"}));
    // And it goes on from there.
    ASSERT_EQ(Act(s, 2, "move", 1, json{{"dir", "up"}}).first, 200);
    EXPECT_EQ(ListedTexts(s), (Texts{"two", "three", "one", "four"}));
  }
}

// Clear answers with what it took off, so the page can offer an undo.
TEST(WebDeskTest, ClearSaysWhatItTookOff) {
  RunningWebSender s("clear");
  GuestSubmit(s, "waits");
  auto r = s.Client()->Post("/api/send", s.Operator(), json{{"text", "on screen"}}.dump(), "application/json");
  ASSERT_TRUE(r);
  r = s.Client()->Post("/api/clear", s.Operator(), "{}", "application/json");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body)["cleared"], json::array({2}));
  EXPECT_EQ(Message(s, 1)["state"], "waiting");
  EXPECT_EQ(Message(s, 2)["state"], "removed");
}

// Killed with approved texts in the outbox: after the restart each is sent
// once and then shown; a second restart sends nothing again.
TEST(WebDeskTest, ApprovedButUndeliveredIsSentOnceAfterARestart) {
  const TempJournal journal("restart");
  belumira::WebOptions o = journal.Options();
  {
    RunningWebSender s("restart1", nullptr, o);
    s.plugin.SetPresent(false);
    for (int i = 0; i < 3; ++i) GuestSubmit(s, "approved " + std::to_string(i));
    for (std::uint64_t id = 1; id <= 3; ++id) ASSERT_EQ(Act(s, id, "approve", 1).first, 200);
    EXPECT_EQ(Message(s, 1)["state"], "sending");
  }  // gone with the three still in its outbox, as after a kill
  {
    RunningWebSender s("restart2", nullptr, o);
    ASSERT_NE(s.Port(), 0);
    for (std::uint64_t id = 1; id <= 3; ++id) ASSERT_TRUE(WaitForState(s, id, "shown")) << id;
    EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TextsOnPipe(s, "approved " + std::to_string(i)), 1);
    EXPECT_NE(s.Printed().find("3 approved texts had not reached the plug-in"), std::string::npos) << s.Printed();
  }
  {
    RunningWebSender s("restart3", nullptr, o);
    ASSERT_NE(s.Port(), 0);
    EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
    EXPECT_TRUE(s.plugin.Events().empty());
    EXPECT_EQ(Message(s, 3)["state"], "shown");
  }
}

// A journal of the older kind, which wrote "shown" at approval: those texts
// count as delivered and are not sent again.
TEST(WebDeskTest, AnOlderJournalsShownTextsStayShown) {
  const TempJournal journal("old");
  {
    std::ofstream out(journal.Path(), std::ios::binary | std::ios::trunc);
    out << belumira::Journal::Frame(R"({"e":"submit","id":1,"t":5,"from":"operator","text":"old","state":"shown"})");
    out << belumira::Journal::Frame(
        R"({"e":"submit","id":2,"t":6,"from":"guest 10.0.0.1","text":"g","state":"waiting"})");
    out << belumira::Journal::Frame(R"({"e":"approve","id":2})");
  }
  belumira::WebOptions o = journal.Options();
  {
    RunningWebSender s("oldjournal", nullptr, o);
    ASSERT_NE(s.Port(), 0);
    EXPECT_EQ(Message(s, 1)["state"], "shown");
    // The old approval has no delivery record: it is sent once now.
    ASSERT_TRUE(WaitForState(s, 2, "shown"));
    EXPECT_EQ(TextsOnPipe(s, "old"), 0);
    EXPECT_EQ(TextsOnPipe(s, "g"), 1);
  }
}

// The token is kept beside the journal for the user alone, so an open tab
// stays signed in after a restart; --new-token replaces it.
TEST(WebDeskTest, TheTokenOutlivesARestart) {
  const TempJournal journal("token");
  belumira::WebOptions o = journal.Options();
  o.token.clear();
  auto tokenOf = [](const std::string& printed) {
    const std::size_t at = printed.find("#token=");
    return at == std::string::npos ? std::string() : printed.substr(at + 7, printed.find('\n', at) - at - 7);
  };
  std::string first;
  {
    RunningWebSender s("token1", nullptr, o);
    first = tokenOf(s.Printed());
  }
  ASSERT_EQ(first.size(), 32u);
  struct stat st {};
  ASSERT_EQ(::stat((journal.Path() + ".token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    RunningWebSender s("token2", nullptr, o);
    EXPECT_EQ(tokenOf(s.Printed()), first);
    auto r = s.Client()->Get("/api/state", {{"Authorization", "Bearer " + first}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  std::vector<std::string> args = {"--journal", journal.Path(), "--new-token"};
  belumira::WebOptions fresh;
  ASSERT_EQ(belumira::ParseWebOptions(args, fresh), "");
  EXPECT_TRUE(fresh.newToken);
  fresh.port = 0;
  {
    RunningWebSender s("token3", nullptr, fresh);
    const std::string third = tokenOf(s.Printed());
    EXPECT_EQ(third.size(), 32u);
    EXPECT_NE(third, first);
  }
}

// The guests' link comes from the adapters when listening on every
// address; on loopback the page is told phones can't reach it.
TEST(WebDeskTest, TheGuestLinkIsOneAPhoneCanOpen) {
  {
    RunningWebSender s("loopbacklink");
    const json st = Get(s, "/api/state");
    EXPECT_FALSE(st["guestReachable"].get<bool>());
    EXPECT_NE(st["guestProblem"].get<std::string>().find("--bind 0.0.0.0"), std::string::npos);
  }
  belumira::WebOptions o = RunningWebSender::Defaults();
  o.bind = "0.0.0.0";
  RunningWebSender s("lanlink", nullptr, o, {"127.0.0.1", "192.168.178.20"});
  const json st = Get(s, "/api/state");
  EXPECT_EQ(st["guestUrl"], "http://192.168.178.20:" + std::to_string(s.Port()) + "/");
  EXPECT_TRUE(st["guestReachable"].get<bool>());
}

// A page waiting for a change hears of a guest's text; one with nothing
// to hear gets the state back when its wait is over.
TEST(WebDeskTest, APageWaitingForAChangeHearsOfIt) {
  RunningWebSender s("longpoll");
  const std::uint64_t rev = Get(s, "/api/state")["rev"];
  auto waiting =
      std::async(std::launch::async, [&] { return Get(s, "/api/state?after=" + std::to_string(rev) + "&wait=10000"); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);  // still waiting
  GuestSubmit(s, "news");
  const json st = waiting.get();
  EXPECT_GT(st["rev"].get<std::uint64_t>(), rev);
  ASSERT_EQ(st["messages"].size(), 1u);
  EXPECT_EQ(st["messages"][0]["text"], "news");
  // Nothing happens: the answer comes when the wait is over, unchanged.
  const std::uint64_t now = st["rev"];
  const json quiet = Get(s, "/api/state?after=" + std::to_string(now) + "&wait=50");
  EXPECT_EQ(quiet["rev"], now);
}

// Waiting pages hold no handler thread: with three times as many desks
// waiting as the server has threads, every one of them waits (none is
// answered early), a guest is answered meanwhile, and each desk then hears
// of the guest's text.
TEST(WebDeskTest, WaitingPagesHoldNoHandlerThread) {
  belumira::HttpLimits limits;
  limits.workers = 4;
  RunningWebSender s("parked", nullptr, limits);
  const std::uint64_t rev = Get(s, "/api/state")["rev"];
  constexpr int kDesks = 12;
  std::vector<std::future<json>> desks;
  for (int i = 0; i < kDesks; ++i)
    desks.push_back(std::async(std::launch::async,
                               [&] { return Get(s, "/api/state?after=" + std::to_string(rev) + "&wait=20000"); }));
  for (int i = 0; i < 1000 && s.Connections().parked < kDesks; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(s.Connections().parked, static_cast<std::size_t>(kDesks));
  for (auto& d : desks) EXPECT_EQ(d.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  GuestSubmit(s, "heard by every desk");
  for (auto& d : desks) {
    const json st = d.get();
    EXPECT_GT(st["rev"].get<std::uint64_t>(), rev);
    ASSERT_EQ(st["messages"].size(), 1u);
    EXPECT_EQ(st["messages"][0]["text"], "heard by every desk");
  }
  EXPECT_EQ(s.Connections().parked, 0u);
}

// A page that asks after a change count the desk never reached (it was
// open across a restart, which counts afresh) is answered at once, not
// after its wait.
TEST(WebDeskTest, APageFromBeforeARestartIsAnsweredAtOnce) {
  RunningWebSender s("afterrestart");
  const std::uint64_t rev = Get(s, "/api/state")["rev"];
  auto c = s.Client();
  c->set_read_timeout(5, 0);  // less than the wait it asks for
  auto r = c->Get(("/api/state?after=" + std::to_string(rev + 1000) + "&wait=20000").c_str(), s.Operator());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body)["rev"], rev);
}

// A desk that leaves while its request waits (a reloaded tab) gives its
// connection back at once, not when the wait is over; one that stays still
// hears of the next change.
TEST(WebDeskTest, AWaitingPageThatLeavesGivesItsConnectionBack) {
  RunningWebSender s("parkedleaves");
  const std::uint64_t rev = Get(s, "/api/state")["rev"];
  const std::string ask = "GET /api/state?after=" + std::to_string(rev) +
                          "&wait=20000 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + webtest::kToken + "\r\n\r\n";
  webtest::RawConnection leaves(s.Port()), stays(s.Port());
  ASSERT_TRUE(leaves.Send(ask));
  ASSERT_TRUE(stays.Send(ask));
  for (int i = 0; i < 1000 && s.Connections().parked < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(s.Connections().parked, 2u);
  const std::size_t open = s.Connections().open;
  leaves.Close();
  for (int i = 0; i < 500 && s.Connections().parked > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(s.Connections().parked, 1u);
  EXPECT_EQ(s.Connections().open, open - 1);
  GuestSubmit(s, "for the one that stayed");
  EXPECT_EQ(stays.Status(), 200);
}

// The picture is taken off with a fully transparent one.
TEST(WebDeskTest, ThePictureComesOff) {
  RunningWebSender s("pictureoff");
  auto r = s.Client()->Post("/api/picture/off", s.Operator(), "{}", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  ASSERT_TRUE(s.plugin.WaitForEvents(1, 5000));
  const auto e = s.plugin.Events()[0];
  EXPECT_EQ(e.kind, "picture");
  EXPECT_EQ(e.width, 0u);
  ASSERT_GT(e.data.size(), 30u);
  EXPECT_EQ(std::string(e.data.begin() + 1, e.data.begin() + 4), "PNG");
  EXPECT_EQ(e.data[25], 6);  // colour type 6: RGBA
  EXPECT_EQ(Get(s, "/api/state")["lastPicture"], "");
}

}  // namespace

namespace {

// Counts per state and per hour, and the messages as CSV a spreadsheet
// opens without running anything.
TEST(WebDeskStatisticsTest, CountsAndCsv) {
  std::atomic<double> now{7200 + 60};
  RunningWebSender s("stats", [&now] { return now.load(); });
  GuestSubmit(s, "=HYPERLINK(\"http://x\")");
  now = 3 * 3600 + 5;
  GuestSubmit(s, "say \"hi\"");
  ASSERT_EQ(Act(s, 2, "approve", 1).first, 200);
  ASSERT_TRUE(WaitForState(s, 2, "shown"));
  const json st = Get(s, "/api/statistics");
  EXPECT_EQ(st["total"], 2);
  EXPECT_EQ(st["counts"]["waiting"], 1);
  EXPECT_EQ(st["counts"]["shown"], 1);
  ASSERT_EQ(st["perHour"].size(), 2u);
  EXPECT_EQ(st["perHour"][0], (json{{"hour", 7200}, {"messages", 1}, {"shown", 0}}));
  EXPECT_EQ(st["perHour"][1], (json{{"hour", 10800}, {"messages", 1}, {"shown", 1}}));
  auto r = s.Client()->Get("/api/messages.csv", s.Operator());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(r->body,
            "id,time,from,name,state,shown,text\r\n"
            "1,7260,\"guest 127.0.0.1\",\"\",waiting,0,\"'=HYPERLINK(\"\"http://x\"\")\"\r\n"
            "2,10805,\"guest 127.0.0.1\",\"\",shown,1,\"say \"\"hi\"\"\"\r\n");
  auto denied = s.Client()->Get("/api/messages.csv");
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->status, 401);
}

}  // namespace
