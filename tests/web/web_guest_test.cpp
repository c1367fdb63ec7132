// What a guest's phone can do: give a name when the operator offers it, see
// the event's title and house rules, follow its own messages (and no one
// else's), and be blocked and unblocked, journaled like every decision.
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "web/web_test_support.h"

namespace {

using nlohmann::json;
using webtest::RunningWebSender;

constexpr const char* kPhoneA = "0123456789abcdef0123456789abcdef";
constexpr const char* kPhoneB = "fedcba9876543210fedcba9876543210";

std::pair<int, json> GuestPost(RunningWebSender& s, json body) {
  auto r = s.Client()->Post("/api/guest/messages", body.dump(), "application/json");
  if (!r) return {-1, {}};
  return {r->status, json::parse(r->body, nullptr, false)};
}

json OperatorPost(RunningWebSender& s, const std::string& path, const json& body, int expect) {
  auto r = s.Client()->Post(path.c_str(), s.Operator(), body.dump(), "application/json");
  EXPECT_TRUE(r);
  if (!r) return {};
  EXPECT_EQ(r->status, expect) << path << ": " << r->body;
  return json::parse(r->body, nullptr, false);
}

std::string GuestState(RunningWebSender& s, std::uint64_t id, const std::string& phone) {
  auto r = s.Client()->Get(("/api/guest/messages/" + std::to_string(id) + "?guest=" + phone).c_str());
  if (!r) return "no answer";
  if (r->status != 200) return std::to_string(r->status);
  return json::parse(r->body)["state"];
}

json State(RunningWebSender& s) { return json::parse(s.Client()->Get("/api/state", s.Operator())->body); }

TEST(WebGuestTest, NicknameTitleAndRulesWhenTheOperatorOffersThem) {
  RunningWebSender s("nickname");
  auto [status, body] = GuestPost(s, {{"text", "hello"}, {"guest", kPhoneA}, {"name", "Léna"}});
  ASSERT_EQ(status, 202);
  EXPECT_EQ(State(s)["messages"][0]["text"], "hello");  // names are off: dropped
  OperatorPost(s, "/api/settings",
               {{"nicknames", true}, {"title", "Belumira night"}, {"rules", "Be kind. No ads."}, {"rateCount", 0}},
               200);
  const json info = json::parse(s.Client()->Get("/api/guest/info")->body);
  EXPECT_EQ(info, (json{{"nicknames", true}, {"title", "Belumira night"}, {"rules", "Be kind. No ads."}}));
  std::tie(status, body) = GuestPost(s, {{"text", "happy birthday"}, {"guest", kPhoneA}, {"name", " Léna "}});
  ASSERT_EQ(status, 202);
  const json m = State(s)["messages"][0];
  EXPECT_EQ(m["text"], "Léna: happy birthday");
  EXPECT_EQ(m["name"], "Léna");
  // The name counts against the screen's 510 bytes.
  std::tie(status, body) = GuestPost(s, {{"text", std::string(505, 'a')}, {"guest", kPhoneA}, {"name", "Léna"}});
  EXPECT_EQ(status, 422);
  std::tie(status, body) = GuestPost(s, {{"text", "x"}, {"guest", kPhoneA}, {"name", std::string(33, 'n')}});
  EXPECT_EQ(status, 422);
  OperatorPost(s, "/api/settings", {{"title", std::string(301, 't')}}, 413);
  OperatorPost(s, "/api/settings", {{"nicknames", "yes"}}, 400);
}

TEST(WebGuestTest, APhoneFollowsItsOwnMessagesOnly) {
  RunningWebSender s("follow");
  auto [status, body] = GuestPost(s, {{"text", "mine"}, {"guest", kPhoneA}});
  ASSERT_EQ(status, 202);
  const std::uint64_t mine = body["id"];
  std::tie(status, body) = GuestPost(s, {{"text", "theirs"}, {"guest", kPhoneB}});
  const std::uint64_t theirs = body["id"];
  EXPECT_EQ(GuestState(s, mine, kPhoneA), "waiting");
  EXPECT_EQ(GuestState(s, theirs, kPhoneA), "404");  // not this phone's
  EXPECT_EQ(GuestState(s, mine, ""), "404");
  OperatorPost(s, "/api/messages/" + std::to_string(mine) + "/approve", {{"version", 1}}, 200);
  OperatorPost(s, "/api/messages/" + std::to_string(theirs) + "/reject", {{"version", 1}}, 200);
  ASSERT_TRUE(s.plugin.WaitForEvents(1, 5000));
  EXPECT_TRUE(s.Dispatcher().WaitIdle(2000));
  EXPECT_EQ(GuestState(s, mine, kPhoneA), "shown");
  EXPECT_EQ(GuestState(s, theirs, kPhoneB), "declined");
  std::tie(status, body) = GuestPost(s, {{"text", "bad id"}, {"guest", "short"}});
  EXPECT_EQ(status, 400);
}

TEST(WebGuestTest, BlockAPhoneAndTakeItBack) {
  RunningWebSender s("block");
  OperatorPost(s, "/api/settings", {{"rateCount", 0}}, 200);
  ASSERT_EQ(GuestPost(s, {{"text", "spam spam"}, {"guest", kPhoneA}}).first, 202);
  OperatorPost(s, "/api/messages/1/block", json::object(), 200);
  OperatorPost(s, "/api/messages/1/block", json::object(), 409);  // once
  auto [status, body] = GuestPost(s, {{"text", "again"}, {"guest", kPhoneA}});
  EXPECT_EQ(status, 403);
  EXPECT_NE(body["error"].get<std::string>().find("does not take messages"), std::string::npos);
  // Blocked by address too: a fresh id from the same phone does not help.
  EXPECT_EQ(GuestPost(s, {{"text", "new id"}, {"guest", kPhoneB}}).first, 403);
  json st = State(s);
  ASSERT_EQ(st["blocked"].size(), 1u);
  EXPECT_EQ(st["blocked"][0]["addr"], "127.0.0.1");
  EXPECT_TRUE(st["messages"][0]["blocked"].get<bool>());
  OperatorPost(s, "/api/unblock", st["blocked"][0], 200);
  OperatorPost(s, "/api/unblock", st["blocked"][0], 409);
  EXPECT_EQ(GuestPost(s, {{"text", "back"}, {"guest", kPhoneA}}).first, 202);
  EXPECT_TRUE(State(s)["blocked"].empty());
  // The operator's own messages have no phone to block.
  OperatorPost(s, "/api/send", {{"text", "desk"}}, 200);
  OperatorPost(s, "/api/messages/3/block", json::object(), 409);
}

// A block survives a restart: it is in the journal.
TEST(WebGuestTest, ABlockIsJournaled) {
  const std::string journal =
      (std::filesystem::temp_directory_path() / ("belumira_web_blockj_" + std::to_string(::getpid()) + ".journal"))
          .string();
  std::filesystem::remove(journal);
  belumira::WebOptions o = RunningWebSender::Defaults();
  o.journal = journal;
  {
    RunningWebSender s("blockj1", nullptr, o);
    ASSERT_EQ(GuestPost(s, {{"text", "hi"}, {"guest", kPhoneA}}).first, 202);
    OperatorPost(s, "/api/messages/1/block", json::object(), 200);
  }
  {
    RunningWebSender s("blockj2", nullptr, o);
    EXPECT_EQ(GuestPost(s, {{"text", "after restart"}, {"guest", kPhoneA}}).first, 403);
  }
  std::filesystem::remove(journal);
  std::filesystem::remove(journal + ".token");
}

}  // namespace

namespace {

int Count(RunningWebSender& s, const std::string& text) {
  int n = 0;
  for (const auto& e : s.plugin.Events()) n += e.kind == "text" && e.text == text;
  return n;
}

// A text the operator keeps: shown every N minutes while the effect runs,
// paused and resumed from the desk, journaled.
TEST(WebRepeatTest, ShownEveryNMinutesWhileTheEffectRuns) {
  std::atomic<double> now{1000};
  RunningWebSender s("repeat", [&now] { return now.load(); });
  // The dispatcher must have seen the plug-in first.
  OperatorPost(s, "/api/send", {{"text", "hello"}}, 200);
  ASSERT_TRUE(s.plugin.WaitForEvents(1, 5000));
  const json added = OperatorPost(s, "/api/repeats", {{"text", "Drinks at the bar: 2 for 1"}, {"minutes", 1}}, 200);
  ASSERT_TRUE(s.plugin.WaitForEvents(2, 5000));
  EXPECT_EQ(Count(s, "Drinks at the bar: 2 for 1"), 1);
  now = now + 61;
  ASSERT_TRUE(s.plugin.WaitForEvents(3, 5000));
  EXPECT_EQ(Count(s, "Drinks at the bar: 2 for 1"), 2);
  OperatorPost(s, "/api/repeats/1/pause", json::object(), 200);
  OperatorPost(s, "/api/repeats/1/pause", json::object(), 409);
  now = now + 600;
  OperatorPost(s, "/api/send", {{"text", "marker"}}, 200);
  ASSERT_TRUE(s.plugin.WaitForEvents(4, 5000));
  EXPECT_EQ(Count(s, "Drinks at the bar: 2 for 1"), 2);  // paused: not sent
  OperatorPost(s, "/api/repeats/1/resume", json::object(), 200);
  ASSERT_TRUE(s.plugin.WaitForEvents(5, 5000));
  EXPECT_EQ(Count(s, "Drinks at the bar: 2 for 1"), 3);
  const json st = State(s);
  ASSERT_EQ(st["repeats"].size(), 1u);
  EXPECT_EQ(st["repeats"][0]["every"], 60);
  EXPECT_FALSE(st["repeats"][0]["paused"].get<bool>());
  OperatorPost(s, "/api/repeats/1/remove", json::object(), 200);
  OperatorPost(s, "/api/repeats/1/remove", json::object(), 404);
  OperatorPost(s, "/api/repeats", {{"text", "too often"}, {"minutes", 0.01}}, 400);
  OperatorPost(s, "/api/repeats", {{"text", ""}, {"minutes", 5}}, 422);
  EXPECT_TRUE(State(s)["repeats"].empty());
}

}  // namespace
