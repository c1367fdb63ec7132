// belumira_web_timing: the web sender's two speed figures as built for
// Windows (run under Wine by `make bench`; not a test), each against a
// reference from the same run, rounds alternated:
//  - one guest submission over a kept connection, against a trivial
//    cpp-httplib server with Nagle off (and, for the record, with it on);
//  - texts delivered over a real named pipe, one at a time as approvals
//    come, through the dispatcher, against one PipeWriter writing the same
//    texts over one connection. The pipe's reader reads as fast as it can,
//    closing and making its instance again after each sender as the
//    plug-in does; the plug-in's own pacing is not part of this figure;
//  - the same texts into the plug-in's own channel (its pipe server
//    threads and queues, as the DLL runs them), until they wait in its
//    text queue: the dispatcher against one writer.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channel/global_memory.h"
#include "channel/ipc_channel.h"
#include "channel/pipe_server.h"
#include "tools/pipe/pipe_client_win32.h"
#include "tools/pipe/pipe_writer.h"
#include "web/web_test_support.h"
#include "web/web_timing.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Reads the pipe like the plug-in's channel, without its pacing, counting
// the messages that are not key blocks.
class PipeReader {
 public:
  explicit PipeReader(std::wstring name) : m_name(std::move(name)) {
    m_thread = std::thread([this] { Run(); });
  }
  ~PipeReader() {
    m_stop = true;
    // A client connecting and leaving ends the wait in ConnectNamedPipe.
    HANDLE h = CreateFileW(m_name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    m_thread.join();
  }
  long Texts() const { return m_texts; }
  bool WaitFor(long n) const {
    for (int i = 0; i < 200000 && m_texts < n; ++i) Sleep(0);
    for (int i = 0; i < 20000 && m_texts < n; ++i) Sleep(1);
    return m_texts >= n;
  }

 private:
  void Run() {
    std::vector<char> buf(4096);
    while (!m_stop) {
      HANDLE p = CreateNamedPipeW(m_name.c_str(), PIPE_ACCESS_INBOUND,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
      if (p == INVALID_HANDLE_VALUE) return;
      if (ConnectNamedPipe(p, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        DWORD got = 0;
        while (ReadFile(p, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr))
          if (got != 256) ++m_texts;
      }
      DisconnectNamedPipe(p);
      CloseHandle(p);
    }
  }

  std::wstring m_name;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_texts{0};
  std::thread m_thread;
};

double Median(std::vector<double> v) { return webtest::Percentile(std::move(v), 0.5); }

void GuestRequests() {
  webtest::RunningWebSender s("timing");
  auto r = s.Client()->Post("/api/settings", s.Operator(), nlohmann::json{{"approval", true}, {"rateCount", 0}}.dump(),
                            "application/json");
  if (!r || r->status != 200) {
    std::printf("guest request: settings refused\n");
    return;
  }
  webtest::TrivialServer trivial, nagle(false);
  std::vector<double> ours, reference, withNagle;
  for (int round = 0; round < 3; ++round) {
    const auto ref = webtest::GuestRequestMs(trivial.Port(), 50, true, "ref");
    const auto our = webtest::GuestRequestMs(s.Port(), 50, true, "ours" + std::to_string(round));
    const auto old = webtest::GuestRequestMs(nagle.Port(), 10, true, "nagle");
    if (ref.empty() || our.empty() || old.empty()) {
      std::printf("guest request: a request failed\n");
      return;
    }
    reference.push_back(Median(ref));
    ours.push_back(Median(our));
    withNagle.push_back(Median(old));
    std::printf("guest request round %d: ours %.3f ms, reference %.3f ms, nagle on %.3f ms (medians of 50/50/10)\n",
                round, ours.back(), reference.back(), withNagle.back());
  }
  std::printf("guest request: ours median %.3f ms (%.3f-%.3f), reference %.3f ms, ratio %.2f; Nagle on %.3f ms\n",
              Median(ours), webtest::Percentile(ours, 0), webtest::Percentile(ours, 1), Median(reference),
              Median(ours) / Median(reference), Median(withNagle));
}

// The reference: `n` texts written back to back over one new connection,
// left open; null when the pipe would not open.
std::unique_ptr<belumira::PipeClientWin32> WriteBackToBack(const std::wstring& name, int n) {
  auto pipe = std::make_unique<belumira::PipeClientWin32>(name);
  if (pipe->Open(2000) != belumira::PipeClient::OpenResult::Connected) return nullptr;
  belumira::wire::KeyBlock key{};
  belumira::RandomBytes(key.data(), key.size());
  belumira::PipeWriter writer(*pipe, key);
  writer.KeyBlock();
  for (int i = 0; i < n; ++i) writer.Text("reference text " + std::to_string(i));
  return pipe;
}

// Ours: the dispatcher, a text at a time, each posted once the one before
// it is delivered, until `arrived` says the reader has them; what went
// wrong, or null.
const char* DispatchOneAtATime(const std::wstring& name, int n, const std::function<bool(int)>& arrived) {
  belumira::ScreenDispatcher d([&name] { return std::make_unique<belumira::PipeClientWin32>(name); },
                               belumira::RandomBytes, 100);
  for (int i = 0; i < n; ++i) {
    belumira::ScreenCommand c;
    c.text = "dispatched text " + std::to_string(i);
    d.Post(std::move(c));
    if (!d.WaitIdle(20000)) return "the dispatcher did not deliver";
  }
  return arrived(n) ? nullptr : "the dispatcher's texts did not all arrive";
}

// Three rounds of `n` texts to the pipe `name`, the reference and ours in
// turn; `arrived(n)` waits until the reader has them all, `before` runs at
// each start. Prints each round and the medians as `what`.
void TextRounds(const char* what, const std::wstring& name, int n, const std::function<void()>& before,
                const std::function<bool(int)>& arrived) {
  std::vector<double> ours, reference;
  for (int round = 0; round < 3; ++round) {
    before();
    auto t0 = Clock::now();
    {
      const auto pipe = WriteBackToBack(name, n);
      if (!pipe) {
        std::printf("%s: cannot open the pipe\n", what);
        return;
      }
      if (!arrived(n)) {
        std::printf("%s: the reference's texts did not all arrive\n", what);
        return;
      }
      reference.push_back(n / Seconds(t0, Clock::now()));
      pipe->Finish();
    }
    before();
    t0 = Clock::now();
    if (const char* why = DispatchOneAtATime(name, n, arrived)) {
      std::printf("%s: %s\n", what, why);
      return;
    }
    ours.push_back(n / Seconds(t0, Clock::now()));
    std::printf("%s round %d: ours %.0f texts/s, reference %.0f texts/s\n", what, round, ours.back(), reference.back());
  }
  std::printf("%s: ours median %.0f texts/s (%.0f-%.0f), reference %.0f texts/s, ratio %.2f\n", what, Median(ours),
              webtest::Percentile(ours, 0), webtest::Percentile(ours, 1), Median(reference),
              Median(ours) / Median(reference));
}

void PipeTexts() {
  const std::wstring name = L"\\\\.\\pipe\\belumira_timing_" + std::to_wstring(GetCurrentProcessId());
  PipeReader reader(name);
  long start = 0;
  TextRounds(
      "pipe texts", name, 300, [&] { start = reader.Texts(); }, [&](int n) { return reader.WaitFor(start + n); });
}

bool WaitForQueued(belumira::IPCChannel& channel, std::size_t n) {
  for (int i = 0; i < 200000 && channel.Count(belumira::TextQueue) < n; ++i) Sleep(0);
  for (int i = 0; i < 20000 && channel.Count(belumira::TextQueue) < n; ++i) Sleep(1);
  return channel.Count(belumira::TextQueue) >= n;
}

void ChannelTexts() {
  belumira::IPCChannel channel([] { return belumira::MakeWin32PipeServer(); }, belumira::Win32GlobalMemory());
  if (!channel.Running()) {
    std::printf("channel texts: the plug-in's channel did not start\n");
    return;
  }
  // Fewer than the text queue holds, so its bound never paces them.
  TextRounds(
      "channel texts", L"\\\\.\\pipe\\belumira", 200, [&] { channel.Clear(belumira::TextQueue); },
      [&](int n) { return WaitForQueued(channel, static_cast<std::size_t>(n)); });
}

}  // namespace

int main() {
  GuestRequests();
  PipeTexts();
  ChannelTexts();
  return 0;
}
