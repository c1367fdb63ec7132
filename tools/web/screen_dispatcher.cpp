#include "tools/web/screen_dispatcher.h"

#include <chrono>

#include "tools/pipe/pipe_writer.h"

namespace belumira {

namespace {
// How long one delivery waits for a busy pipe (another sender) before it
// tries again later.
constexpr std::uint32_t kOpenWaitMs = 2000;
// How often the worker looks whether the pipe is there while idle, for the
// page's state line.
constexpr std::uint32_t kProbeMs = 2000;
}  // namespace

ScreenDispatcher::ScreenDispatcher(ClientFactory makeClient, KeySource key, std::uint32_t retryMs)
    : m_makeClient(std::move(makeClient)), m_key(std::move(key)), m_retryMs(retryMs) {
  m_worker = std::thread([this] { Run(); });
}

ScreenDispatcher::~ScreenDispatcher() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_worker.join();
}

void ScreenDispatcher::Post(ScreenCommand c) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_queue.push_back(std::move(c));
    m_status.waiting = m_queue.size();
  }
  m_wake.notify_all();
}

ScreenDispatcher::Status ScreenDispatcher::Current() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_status;
}

bool ScreenDispatcher::WaitIdle(std::uint32_t ms) {
  std::unique_lock<std::mutex> g(m_lock);
  return m_idle.wait_for(g, std::chrono::milliseconds(ms), [this] { return m_queue.empty() && !m_busy; });
}

void ScreenDispatcher::Run() {
  std::unique_lock<std::mutex> g(m_lock);
  std::uint32_t pause = 0;
  while (!m_stop) {
    if (m_queue.empty() || pause > 0) {
      const std::uint32_t ms = m_queue.empty() ? kProbeMs : pause;
      const bool woken = m_wake.wait_for(g, std::chrono::milliseconds(ms), [this, pause] {
        return m_stop || (pause == 0 && !m_queue.empty());
      });
      if (m_stop) break;
      pause = 0;
      if (!woken && m_queue.empty()) {
        g.unlock();
        const std::unique_ptr<PipeClient> probe = m_makeClient();
        const bool present = probe->Present();
        g.lock();
        m_status.connected = present;
        continue;
      }
    }
    std::vector<ScreenCommand> batch(m_queue.begin(), m_queue.end());
    m_busy = true;
    g.unlock();
    std::string error;
    bool present = false;
    const std::size_t done = Deliver(batch, error, present);
    g.lock();
    m_busy = false;
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(done));
    m_status.delivered += done;
    m_status.waiting = m_queue.size();
    m_status.connected = present;
    m_status.lastError = error;
    if (done < batch.size()) pause = m_retryMs;
    if (m_queue.empty()) m_idle.notify_all();
  }
}

std::size_t ScreenDispatcher::Deliver(const std::vector<ScreenCommand>& batch, std::string& error, bool& present) {
  std::unique_ptr<PipeClient> pipe = m_makeClient();
  switch (pipe->Open(kOpenWaitMs)) {
    case PipeClient::OpenResult::Connected:
      break;
    case PipeClient::OpenResult::NotFound:
      error = "the plug-in's pipe is not there (is the effect running?)";
      return 0;
    case PipeClient::OpenResult::Busy:
      present = true;
      error = "the plug-in's pipe is busy (another sender is connected)";
      return 0;
    case PipeClient::OpenResult::Failed:
      error = "cannot open the plug-in's pipe (error " + std::to_string(pipe->LastError()) + ")";
      return 0;
  }
  present = true;
  wire::KeyBlock key;
  if (!m_key(key.data(), key.size())) {
    error = "no random key from the system";
    return 0;
  }
  PipeWriter writer(*pipe, key);
  if (!writer.KeyBlock()) {
    error = "the pipe broke (error " + std::to_string(pipe->LastError()) + ")";
    return 0;
  }
  std::size_t done = 0;
  for (const ScreenCommand& c : batch) {
    bool ok = false;
    switch (c.kind) {
      case ScreenCommand::Kind::Text:
        ok = writer.Text(c.text);
        break;
      case ScreenCommand::Kind::DeleteText:
        ok = writer.DeleteText(c.text);
        break;
      case ScreenCommand::Kind::Clear:
        ok = writer.Clear();
        break;
      case ScreenCommand::Kind::Attach:
        ok = writer.Attach(c.handle);
        break;
      case ScreenCommand::Kind::Detach:
        ok = writer.Detach();
        break;
      case ScreenCommand::Kind::Picture:
        ok = c.data && writer.Picture(c.width, c.height, c.data->data(), c.data->size());
        break;
    }
    // What WriteFile took is in the pipe: sending it again would show it
    // twice, so only the rest waits for the next connection.
    if (!ok) {
      error = "the pipe broke while sending (error " + std::to_string(pipe->LastError()) + ")";
      break;
    }
    ++done;
    if (c.delivered) c.delivered();
  }
  pipe->Finish();
  return done;
}

}  // namespace belumira
