#pragma once
// A scripted pipe for the channel's server threads. The test keeps the shared
// Script and queues clients on it; the channel owns one FakePipeServer per
// thread, each an instance of the same pipe. Each client is a list of
// messages, read one per Read (the ones after the first `gap` apart); after
// the last one the client either stays connected (reads wait, then answer
// NoData) or hangs up (Closed). Connect waits for a client or a Wake, as the
// real pipe does.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channel/pipe_server.h"

namespace belumira::fakes {

struct FakePipeClient {
  std::deque<std::vector<std::uint8_t>> messages;
  bool hangUpAtEnd = true;
  // A sender that writes now and then: each message after the first comes
  // this long after the one before.
  std::chrono::milliseconds gap{0};
};

struct FakePipeScript {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<FakePipeClient> waiting;  // clients that will connect, in order
  bool createFails = false;
  int createsAllowed = -1;  // -1: no limit
  int connectFailures = 0;  // the next connects that fail with an odd error
  // A read that does not come back, stop or not, until stuckReadsEnd: a read
  // or decode in flight that hangs.
  bool readsStick = false;
  bool stuckReadsEnd = false;
  // What happened, for the test to look at.
  int creates = 0;
  int firstCreates = 0;  // instances made as the first of ours
  int connections = 0;
  int disconnects = 0;
  int closes = 0;
  int connected = 0;        // clients connected now
  int mostConnected = 0;    // the most ever connected at once
  bool clientDone = false;  // the current client's messages are all read
  bool woken = false;       // Wake() was called (a stop)
  int waits = 0;            // reads that waited for want of data
  int stuckReads = 0;       // reads stuck now
  int destroyed = 0;        // instances gone with their channel
  // The longest time from a client's last message to its disconnect, for a
  // client that stayed connected: how long the server let it sit idle.
  long long longestQuietMs = 0;

  void Add(FakePipeClient client) {
    {
      std::lock_guard<std::mutex> guard(lock);
      waiting.push_back(std::move(client));
    }
    changed.notify_all();
  }
  template <typename T>
  T Read(T FakePipeScript::*field) {
    std::lock_guard<std::mutex> guard(lock);
    return this->*field;
  }
};

class FakePipeServer final : public PipeServer {
 public:
  explicit FakePipeServer(std::shared_ptr<FakePipeScript> script) : m_script(std::move(script)) {}
  ~FakePipeServer() override {
    {
      std::lock_guard<std::mutex> guard(m_script->lock);
      ++m_script->destroyed;
    }
    m_script->changed.notify_all();
  }

  bool Create(InstanceKind kind) override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    if (m_script->createFails || m_script->createsAllowed == 0) return false;
    if (m_script->createsAllowed > 0) --m_script->createsAllowed;
    ++m_script->creates;
    if (kind == InstanceKind::First) ++m_script->firstCreates;
    m_handle = 0x100u + static_cast<std::uint32_t>(m_script->creates);
    return true;
  }
  std::uint32_t HandleValue() const override { return m_handle; }

  ConnectState Connect() override {
    std::unique_lock<std::mutex> guard(m_script->lock);
    m_script->changed.wait(
        guard, [&] { return m_script->woken || m_script->connectFailures > 0 || !m_script->waiting.empty(); });
    if (m_script->connectFailures > 0) {
      --m_script->connectFailures;
      return ConnectState::Failed;
    }
    if (m_script->waiting.empty()) return ConnectState::Woken;
    m_client = std::move(m_script->waiting.front());
    m_script->waiting.pop_front();
    ++m_script->connections;
    ++m_script->connected;
    if (m_script->connected > m_script->mostConnected) m_script->mostConnected = m_script->connected;
    m_script->clientDone = m_client.messages.empty();
    m_due = std::chrono::steady_clock::now();
    m_isConnected = true;
    return ConnectState::Connected;
  }

  ReadState Read(std::uint8_t* into, std::size_t max, std::size_t& got, int waitMs) override {
    std::unique_lock<std::mutex> guard(m_script->lock);
    got = 0;
    if (m_script->readsStick) {
      ++m_script->stuckReads;
      m_script->changed.notify_all();
      m_script->changed.wait(guard, [&] { return m_script->stuckReadsEnd; });
      --m_script->stuckReads;
    }
    if (m_client.messages.empty()) {
      m_script->clientDone = true;
      if (m_client.hangUpAtEnd) return ReadState::Closed;
      ++m_script->waits;
      m_script->changed.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return m_script->woken; });
      return ReadState::NoData;
    }
    if (std::chrono::steady_clock::now() < m_due) {
      const auto until = std::min(m_due, std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
      m_script->changed.wait_until(guard, until, [&] { return m_script->woken; });
      if (std::chrono::steady_clock::now() < m_due) return ReadState::NoData;
    }
    m_due = std::chrono::steady_clock::now() + m_client.gap;
    std::vector<std::uint8_t> message = std::move(m_client.messages.front());
    m_client.messages.pop_front();
    if (m_client.messages.empty()) m_script->clientDone = true;
    if (message.size() > max) return ReadState::TooLong;  // like ERROR_MORE_DATA
    std::copy(message.begin(), message.end(), into);
    got = message.size();
    m_lastData = std::chrono::steady_clock::now();
    return ReadState::Data;
  }

  void Disconnect() override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    ++m_script->disconnects;
    if (m_isConnected && m_client.messages.empty() && !m_client.hangUpAtEnd) {
      const auto quiet =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_lastData).count();
      m_script->longestQuietMs = std::max(m_script->longestQuietMs, static_cast<long long>(quiet));
    }
    if (m_isConnected) --m_script->connected;
    m_isConnected = false;
    m_client = FakePipeClient{};
  }
  void Close() override {
    std::lock_guard<std::mutex> guard(m_script->lock);
    ++m_script->closes;
  }
  void Wake() override {
    {
      std::lock_guard<std::mutex> guard(m_script->lock);
      m_script->woken = true;
    }
    m_script->changed.notify_all();
  }
  std::uint32_t ErrorCode() const override { return 0x1234; }

 private:
  std::shared_ptr<FakePipeScript> m_script;
  FakePipeClient m_client;
  bool m_isConnected = false;
  std::chrono::steady_clock::time_point m_due{};
  std::chrono::steady_clock::time_point m_lastData{};
  std::uint32_t m_handle = 0;
};

}  // namespace belumira::fakes
