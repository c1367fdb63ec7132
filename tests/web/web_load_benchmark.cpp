// 1,000 guest submissions from 50 clients at once against the native web
// sender (approval off, so each goes on to the fake plug-in pipe), while the
// operator page polls the state: every text must arrive exactly once, and
// the counters give the throughput and the operator's p99 latency. Then 200
// desks waiting for changes while guests submit: how long until every desk
// has seen each message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/web_storm.h"
#include "web/web_test_support.h"
#include "web/web_timing.h"

namespace {

using nlohmann::json;

constexpr int kClients = 50;
constexpr int kPerClient = 20;

void BM_GuestBurst(benchmark::State& state) {
  std::vector<double> operatorMs;
  double submissions = 0;
  int iteration = 0;
  for (auto _ : state) {
    webtest::RunningWebSender s("load" + std::to_string(iteration++));
    {
      auto c = s.Client();
      auto r = c->Post("/api/settings", s.Operator(), json{{"approval", false}, {"rateCount", 0}}.dump(),
                       "application/json");
      if (!r || r->status != 200) return state.SkipWithError("settings refused");
    }
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<double> latencies;
    const auto start = std::chrono::steady_clock::now();
    std::thread op([&] {
      auto c = s.Client();
      while (!done) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = c->Get("/api/state", s.Operator());
        const auto t1 = std::chrono::steady_clock::now();
        if (!r || r->status != 200) {
          ++failures;
          std::fprintf(stderr, "operator: %s\n",
                       r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str());
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::vector<std::thread> guests;
    for (int g = 0; g < kClients; ++g) {
      guests.emplace_back([&, g] {
        auto c = s.Client();
        for (int i = 0; i < kPerClient; ++i) {
          const std::string text = "guest " + std::to_string(g) + " message " + std::to_string(i);
          auto r = c->Post("/api/guest/messages", json{{"text", text}}.dump(), "application/json");
          if (!r || r->status != 202) {
            ++failures;
            if (failures == 1)
              std::fprintf(stderr, "guest: %s\n",
                           r ? (std::to_string(r->status) + r->body).c_str() : httplib::to_string(r.error()).c_str());
          }
        }
      });
    }
    for (auto& t : guests) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    op.join();
    state.SetIterationTime(seconds);
    submissions += kClients * kPerClient;

    if (failures > 0) return state.SkipWithError("a request failed");
    if (!s.plugin.WaitForEvents(kClients * kPerClient, 20000) || !s.Dispatcher().WaitIdle(5000))
      return state.SkipWithError("not every text reached the pipe");
    std::map<std::string, int> seen;
    for (const auto& e : s.plugin.Events()) ++seen[e.text];
    if (seen.size() != static_cast<std::size_t>(kClients * kPerClient)) return state.SkipWithError("a text was lost");
    for (const auto& [text, n] : seen)
      if (n != 1) return state.SkipWithError(("doubled: " + text).c_str());
    auto r = s.Client()->Get("/api/state", s.Operator());
    if (!r || json::parse(r->body)["total"] != kClients * kPerClient)
      return state.SkipWithError("the board lost a text");
    operatorMs.insert(operatorMs.end(), latencies.begin(), latencies.end());
  }
  std::sort(operatorMs.begin(), operatorMs.end());
  auto pct = [&](double p) {
    return operatorMs.empty()
               ? 0.0
               : operatorMs[std::min(operatorMs.size() - 1, static_cast<std::size_t>(p * operatorMs.size()))];
  };
  state.counters["submissions_per_s"] = benchmark::Counter(submissions, benchmark::Counter::kIsRate);
  state.counters["operator_p50_ms"] = pct(0.50);
  state.counters["operator_p99_ms"] = pct(0.99);
  state.counters["operator_requests"] = static_cast<double>(operatorMs.size());
}
BENCHMARK(BM_GuestBurst)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kDesks = 200;
constexpr int kLiveGuests = 10;
constexpr int kLivePerGuest = 10;

// Each desk keeps one request waiting for a change, as the operator page
// does; a message counts as seen by a desk when an answer first lists it.
void BM_LiveDesks(benchmark::State& state) {
  std::vector<double> seenMs;
  double deskRequests = 0;
  int iteration = 0;
  for (auto _ : state) {
    belumira::WebOptions o = webtest::RunningWebSender::Defaults();
    // The server's own 16 handler threads (waiting desks are parked, holding
    // none); every desk here comes from one address, more than its cap.
    o.limits.maxPerAddress = kDesks + 64;
    webtest::RunningWebSender s("live" + std::to_string(iteration++), nullptr, o);
    {
      auto r = s.Client()->Post("/api/settings", s.Operator(), json{{"rateCount", 0}}.dump(), "application/json");
      if (!r || r->status != 200) return state.SkipWithError("settings refused");
    }
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    std::map<std::string, Clock::time_point> sent;  // text -> just before its submission
    std::vector<std::map<std::string, Clock::time_point>> seen(kDesks);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::atomic<long> requests{0};
    std::vector<std::thread> desks;
    for (int d = 0; d < kDesks; ++d) {
      desks.emplace_back([&, d] {
        auto c = s.Client();
        c->set_read_timeout(30, 0);
        std::uint64_t rev = 0;
        bool counted = false;
        while (!done) {
          // As the operator page asks.
          const std::string path = rev == 0 ? "/api/state" : "/api/state?after=" + std::to_string(rev) + "&wait=20000";
          auto r = c->Get(path.c_str(), s.Operator());
          const auto at = Clock::now();
          if (!r || r->status != 200) {
            ++failures;
            return;
          }
          ++requests;
          const json st = json::parse(r->body);
          // As the page does: an answer with nothing new (the server had no
          // room to wait, or the wait ran out) is asked again a second later.
          const bool same = rev != 0 && st["rev"] == rev;
          rev = st["rev"];
          if (same) std::this_thread::sleep_for(std::chrono::seconds(1));
          std::lock_guard<std::mutex> hold(lock);
          for (const json& m : st["messages"]) seen[d].emplace(m["text"].get<std::string>(), at);
          if (!counted) {
            counted = true;
            ++ready;
          }
        }
      });
    }
    while (ready < kDesks && failures == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = Clock::now();
    std::vector<std::thread> guests;
    for (int g = 0; g < kLiveGuests; ++g) {
      guests.emplace_back([&, g] {
        auto c = s.Client();
        for (int i = 0; i < kLivePerGuest; ++i) {
          const std::string text = "live " + std::to_string(g) + "/" + std::to_string(i);
          {
            std::lock_guard<std::mutex> hold(lock);
            sent[text] = Clock::now();
          }
          auto r = c->Post("/api/guest/messages", json{{"text", text}}.dump(), "application/json");
          if (!r || r->status != 202) ++failures;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
    }
    for (auto& t : guests) t.join();
    // Every desk must see every message (bounded).
    const auto until = Clock::now() + std::chrono::seconds(10);
    auto allSeen = [&] {
      std::lock_guard<std::mutex> hold(lock);
      for (int d = 0; d < kDesks; ++d)
        if (seen[d].size() < sent.size()) return false;
      return true;
    };
    while (!allSeen() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    done = true;
    // One change more ends every desk's wait.
    {
      auto r = s.Client()->Post("/api/guest/messages", json{{"text", "the end"}}.dump(), "application/json");
      if (!r || r->status != 202) ++failures;
    }
    for (auto& t : desks) t.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    deskRequests += static_cast<double>(requests);
    if (failures > 0) return state.SkipWithError("a request failed");
    for (int d = 0; d < kDesks; ++d)
      for (const auto& [text, t0] : sent) {
        const auto it = seen[d].find(text);
        if (it == seen[d].end()) return state.SkipWithError("a desk never saw a message");
        seenMs.push_back(std::chrono::duration<double, std::milli>(it->second - t0).count());
      }
  }
  std::sort(seenMs.begin(), seenMs.end());
  auto pct = [&](double p) {
    return seenMs.empty() ? 0.0 : seenMs[std::min(seenMs.size() - 1, static_cast<std::size_t>(p * seenMs.size()))];
  };
  state.counters["seen_p50_ms"] = pct(0.50);
  state.counters["seen_p99_ms"] = pct(0.99);
  state.counters["seen_max_ms"] = seenMs.empty() ? 0.0 : seenMs.back();
  state.counters["desk_sightings"] = static_cast<double>(seenMs.size());
  // What the desks cost the server: answers per desk and iteration.
  state.counters["requests_per_desk"] = deskRequests / kDesks / std::max<double>(1, iteration);
  state.counters["load1"] = webtest::LoadAverage();
}
BENCHMARK(BM_LiveDesks)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// One guest submission over a kept connection: the web sender against a
// trivial cpp-httplib server with Nagle off, rounds alternated. Without
// TCP_NODELAY each answer waited ~40 ms for the client's delayed ACK.
namespace {

void BM_GuestRequest(benchmark::State& state) {
  std::vector<double> ours, reference, withNagle;
  int round = 0;
  for (auto _ : state) {
    webtest::RunningWebSender s("request" + std::to_string(round++));
    {
      auto r = s.Client()->Post("/api/settings", s.Operator(), json{{"approval", true}, {"rateCount", 0}}.dump(),
                                "application/json");
      if (!r || r->status != 200) return state.SkipWithError("settings refused");
    }
    webtest::TrivialServer trivial, nagle(false);
    for (int k = 0; k < 3; ++k) {
      const auto ref = webtest::GuestRequestMs(trivial.Port(), 50, true, "ref");
      const auto our = webtest::GuestRequestMs(s.Port(), 50, true, "ours");
      const auto old = webtest::GuestRequestMs(nagle.Port(), 10, true, "nagle");
      if (ref.empty() || our.empty() || old.empty()) return state.SkipWithError("a request failed");
      reference.push_back(webtest::Percentile(ref, 0.5));
      ours.push_back(webtest::Percentile(our, 0.5));
      withNagle.push_back(webtest::Percentile(old, 0.5));
    }
  }
  state.counters["ours_median_ms"] = webtest::Percentile(ours, 0.5);
  state.counters["ours_max_round_ms"] = webtest::Percentile(ours, 1.0);
  state.counters["reference_median_ms"] = webtest::Percentile(reference, 0.5);
  state.counters["ratio"] = webtest::Percentile(ours, 0.5) / std::max(1e-9, webtest::Percentile(reference, 0.5));
  state.SetLabel("inside: a trivial server's answer, Nagle off");
  // What the sender answered in before, with the library's Nagle left on.
  state.counters["nagle_on_median_ms"] = webtest::Percentile(withNagle, 0.5);
}
BENCHMARK(BM_GuestRequest)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three rounds of 30 guests' submissions on new connections to `port`,
// first with nothing else running, then under a storm; the reason when
// one failed.
const char* AttackRounds(int port, std::vector<double>& quiet, std::vector<double>& attacked) {
  for (int k = 0; k < 3; ++k) {
    const auto q = webtest::GuestRequestMs(port, 30, false, "quiet" + std::to_string(k));
    webtest::Storm storm(port);
    if (!storm.WaitUntilRunning()) return "the storm did not start";
    const auto a = webtest::GuestRequestMs(port, 30, false, "attacked" + std::to_string(k));
    storm.Stop();
    if (q.empty() || a.empty()) return "a guest got no answer";
    quiet.insert(quiet.end(), q.begin(), q.end());
    attacked.insert(attacked.end(), a.begin(), a.end());
  }
  return nullptr;
}

void AttackCounters(benchmark::State& state, const std::vector<double>& quiet, const std::vector<double>& attacked) {
  state.counters["quiet_median_ms"] = webtest::Percentile(quiet, 0.5);
  state.counters["attacked_median_ms"] = webtest::Percentile(attacked, 0.5);
  state.counters["attacked_p99_ms"] = webtest::Percentile(attacked, 0.99);
  state.counters["attacked_max_ms"] = webtest::Percentile(attacked, 1.0);
}

// A guest's submission on a new connection while 150 slow connections and
// a flood of oversized requests run from the same address, against the
// same submissions with nothing else running, alternated three times.
void BM_GuestUnderAttack(benchmark::State& state) {
  std::vector<double> quiet, attacked;
  int round = 0;
  for (auto _ : state) {
    webtest::RunningWebSender s("attack" + std::to_string(round++));
    {
      auto r = s.Client()->Post("/api/settings", s.Operator(), json{{"approval", true}, {"rateCount", 0}}.dump(),
                                "application/json");
      if (!r || r->status != 200) return state.SkipWithError("settings refused");
    }
    if (const char* why = AttackRounds(s.Port(), quiet, attacked)) return state.SkipWithError(why);
  }
  AttackCounters(state, quiet, attacked);
  state.counters["ratio_median"] = webtest::Percentile(attacked, 0.5) / std::max(1e-9, webtest::Percentile(quiet, 0.5));
  state.SetLabel("inside: the same submissions with no attack");
}
BENCHMARK(BM_GuestUnderAttack)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same against a web sender already running elsewhere, for instance
// belumira_web.exe under Wine: BELUMIRA_WEB_PORT and BELUMIRA_WEB_TOKEN.
void BM_ExternalUnderAttack(benchmark::State& state) {
  const char* port = std::getenv("BELUMIRA_WEB_PORT");
  const char* token = std::getenv("BELUMIRA_WEB_TOKEN");
  if (port == nullptr || token == nullptr) return state.SkipWithError("BELUMIRA_WEB_PORT and _TOKEN not set");
  const int p = std::atoi(port);
  std::vector<double> quiet, attacked;
  for (auto _ : state) {
    httplib::Client c("127.0.0.1", p);
    auto r = c.Post("/api/settings", {{"Authorization", std::string("Bearer ") + token}},
                    json{{"approval", true}, {"rateCount", 0}}.dump(), "application/json");
    if (!r || r->status != 200) return state.SkipWithError("settings refused");
    if (const char* why = AttackRounds(p, quiet, attacked)) return state.SkipWithError(why);
  }
  AttackCounters(state, quiet, attacked);
}
BENCHMARK(BM_ExternalUnderAttack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
