#include "tools/web/screen_dispatcher.h"

#include <atomic>

namespace belumira {

namespace {
using Clock = std::chrono::steady_clock;
// How long one delivery waits for a busy pipe (another sender) before it
// tries again later.
constexpr std::uint32_t kOpenWaitMs = 2000;
// How often the worker looks whether the pipe is there while idle, for the
// page's state line.
constexpr std::uint32_t kProbeMs = 2000;
}  // namespace

// Lock order: lock, then the worker's own (Schedule posts under it).
struct ScreenDispatcher::State {
  State(ClientFactory f, KeySource k, std::uint32_t r) : makeClient(std::move(f)), key(std::move(k)), retryMs(r) {}

  // The worker's one job: whatever is due, then the next run when more is.
  static void Work(const std::shared_ptr<State>& self);
  void Schedule(const std::shared_ptr<State>& self, Clock::time_point when) TS_REQUIRES(lock);

  // The worker's: deliver the front of the queue over one connection;
  // returns how many went out, and sets `error` when not all did.
  std::size_t Deliver(const std::vector<ScreenCommand>& batch, std::string& error, bool& present);
  // Opens the pipe and sends the key block; false with `error` set.
  bool Connect(std::string& error, bool& present);
  bool Send(const ScreenCommand& c);
  // Flushes and closes the kept connection, if any.
  void Disconnect();

  const ClientFactory makeClient;
  const KeySource key;
  const std::uint32_t retryMs;

  Mutex lock;
  std::condition_variable changed;  // a batch went, or the connection closed at the stop
  std::deque<ScreenCommand> queue TS_GUARDED_BY(lock);
  Status status TS_GUARDED_BY(lock);
  bool busy TS_GUARDED_BY(lock) = false;  // a batch is on its way
  Clock::time_point retryAt TS_GUARDED_BY(lock);
  bool closing TS_GUARDED_BY(lock) = false;  // stopping: no more requests
  bool closed TS_GUARDED_BY(lock) = false;   // the queue went and the connection closed
  // Null once the stop let go of the worker (it may be gone then).
  LatestJobWorker* worker TS_GUARDED_BY(lock) = nullptr;
  // Set with `worker` cleared: a job left in the pipe sends nothing more.
  std::atomic<bool> letGo{false};

  // The worker's alone: the kept connection and its timers.
  std::unique_ptr<PipeClient> pipe;
  std::unique_ptr<PipeWriter> writer;
  Clock::time_point lastUse;
  Clock::time_point nextProbe;
};

ScreenDispatcher::ScreenDispatcher(ClientFactory makeClient, KeySource key, std::uint32_t retryMs)
    : m_state(std::make_shared<State>(std::move(makeClient), std::move(key), retryMs)), m_worker({}) {
  // A program, not a DLL: nothing unloads our code, so no pin.
  MutexLock g(m_state->lock);
  m_state->worker = &m_worker;
  m_state->Schedule(m_state, Clock::now());  // the first look at the pipe
}

ScreenDispatcher::~ScreenDispatcher() { Stop(Clock::now() + std::chrono::milliseconds(kStopWaitMs)); }

void ScreenDispatcher::Post(ScreenCommand c) {
  State& s = *m_state;
  MutexLock g(s.lock);
  if (s.closing) return;
  s.queue.push_back(std::move(c));
  s.status.waiting = s.queue.size();
  s.Schedule(m_state, Clock::now());
}

ScreenDispatcher::Status ScreenDispatcher::Current() const {
  MutexLock g(m_state->lock);
  return m_state->status;
}

bool ScreenDispatcher::WaitIdle(std::uint32_t ms) {
  State& s = *m_state;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  MutexLock g(s.lock);
  while (!s.queue.empty() || s.busy) {
    if (g.WaitUntil(s.changed, deadline) == std::cv_status::timeout) return s.queue.empty() && !s.busy;
  }
  return true;
}

ScreenDispatcher::Stopped ScreenDispatcher::Stop(Clock::time_point deadline) {
  if (m_stopped) return m_stopReport;
  m_stopped = true;
  State& s = *m_state;
  {
    MutexLock g(s.lock);
    s.closing = true;
    s.Schedule(m_state, Clock::now());
    while (!s.closed && g.WaitUntil(s.changed, deadline) != std::cv_status::timeout) {
    }
    s.worker = nullptr;
    s.letGo = true;
  }
  // Past the deadline only a job inside the pipe is still running: it keeps
  // the State and ends alone.
  const bool leftRunning = m_worker.Stop(deadline) == LatestJobWorker::Stopped::kLeftRunning;
  MutexLock g(s.lock);
  m_stopReport.undelivered = s.queue.size();
  m_stopReport.leftRunning = leftRunning;
  return m_stopReport;
}

void ScreenDispatcher::State::Schedule(const std::shared_ptr<State>& self, Clock::time_point when) {
  if (worker) worker->PostAt([self] { Work(self); }, when);
}

void ScreenDispatcher::State::Work(const std::shared_ptr<State>& self) {
  State& s = *self;
  MutexLock g(s.lock);
  // Every step that lets go of the lock looks again from the top, so the
  // next run is scheduled only after a last look under the lock: a Post
  // after it replaces that run with one at once.
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (s.worker == nullptr && !s.closed) {
      // Let go of at the stop while this job was in the pipe.
      g.Unlock();
      s.Disconnect();
      return;
    }
    if (!s.queue.empty() && now >= s.retryAt) {
      const std::vector<ScreenCommand> batch(s.queue.begin(), s.queue.end());
      s.busy = true;
      g.Unlock();
      std::string error;
      bool present = false;
      const std::size_t done = s.Deliver(batch, error, present);
      g.Lock();
      s.busy = false;
      s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<std::ptrdiff_t>(done));
      s.status.delivered += done;
      s.status.waiting = s.queue.size();
      s.status.connected = present;
      s.status.lastError = error;
      if (done < batch.size()) s.retryAt = Clock::now() + std::chrono::milliseconds(s.retryMs);
      s.changed.notify_all();
      continue;
    }
    if (s.queue.empty() && s.closing) {
      if (s.closed) return;
      g.Unlock();
      s.Disconnect();
      g.Lock();
      s.closed = true;
      s.changed.notify_all();
      return;
    }
    if (s.queue.empty() && s.pipe && now >= s.lastUse + std::chrono::milliseconds(kKeepMs)) {
      g.Unlock();
      s.Disconnect();  // nothing for a while: free the plug-in's instance
      g.Lock();
      s.status.connected = true;
      continue;
    }
    if (s.queue.empty() && !s.pipe && now >= s.nextProbe) {
      s.nextProbe = now + std::chrono::milliseconds(kProbeMs);
      g.Unlock();
      const bool present = s.makeClient()->Present();
      g.Lock();
      s.status.connected = present;
      continue;
    }
    break;
  }
  Clock::time_point next = Clock::time_point::max();
  if (!s.queue.empty()) {
    next = s.retryAt;
  } else if (s.pipe) {
    next = s.lastUse + std::chrono::milliseconds(kKeepMs);
  } else if (!s.closing) {
    next = s.nextProbe;
  }
  if (next != Clock::time_point::max()) s.Schedule(self, next);
}

void ScreenDispatcher::State::Disconnect() {
  writer.reset();
  if (pipe) pipe->Finish();
  pipe.reset();
}

bool ScreenDispatcher::State::Connect(std::string& error, bool& present) {
  std::unique_ptr<PipeClient> opened = makeClient();
  switch (opened->Open(kOpenWaitMs)) {
    case PipeClient::OpenResult::Connected:
      break;
    case PipeClient::OpenResult::NotFound:
      error = "the plug-in's pipe is not there (is the effect running?)";
      return false;
    case PipeClient::OpenResult::Busy:
      present = true;
      error = "the plug-in's pipe is busy (another sender is connected)";
      return false;
    case PipeClient::OpenResult::Failed:
      error = "cannot open the plug-in's pipe (error " + std::to_string(opened->LastError()) + ")";
      return false;
  }
  present = true;
  wire::KeyBlock block;
  if (!key(block.data(), block.size())) {
    error = "no random key from the system";
    opened->Finish();
    return false;
  }
  auto w = std::make_unique<PipeWriter>(*opened, block);
  if (!w->KeyBlock()) {
    error = "the pipe broke (error " + std::to_string(opened->LastError()) + ")";
    opened->Finish();
    return false;
  }
  pipe = std::move(opened);
  writer = std::move(w);
  return true;
}

bool ScreenDispatcher::State::Send(const ScreenCommand& c) {
  PipeWriter& w = *writer;
  switch (c.kind) {
    case ScreenCommand::Kind::Text:
      return w.Text(c.text);
    case ScreenCommand::Kind::DeleteText:
      return w.DeleteText(c.text);
    case ScreenCommand::Kind::Clear:
      return w.Clear();
    case ScreenCommand::Kind::Attach:
      return w.Attach(c.handle);
    case ScreenCommand::Kind::Detach:
      return w.Detach();
    case ScreenCommand::Kind::Picture:
      return c.data && w.Picture(c.width, c.height, c.data->data(), c.data->size());
  }
  return false;
}

std::size_t ScreenDispatcher::State::Deliver(const std::vector<ScreenCommand>& batch, std::string& error,
                                             bool& present) {
  // A kept connection may have been ended by the plug-in since our last
  // write; a fresh one failing is a real failure.
  bool kept = pipe != nullptr;
  if (!kept && !Connect(error, present)) return 0;
  present = true;
  std::size_t done = 0;
  while (done < batch.size() && !letGo) {
    if (Send(batch[done])) {
      lastUse = Clock::now();
      if (batch[done].delivered) batch[done].delivered();
      ++done;
      kept = false;
      continue;
    }
    const std::uint32_t code = pipe->LastError();
    Disconnect();
    // A message-mode write goes whole or not at all: the failed one was not
    // taken, so it can go again. What WriteFile took is in the pipe, and
    // sending it again would show it twice: only the rest waits.
    if (kept) {
      kept = false;
      if (Connect(error, present)) continue;
      return done;
    }
    error = "the pipe broke while sending (error " + std::to_string(code) + ")";
    break;
  }
  return done;
}

}  // namespace belumira
