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
      const std::uint32_t ms = !m_queue.empty() ? pause : m_pipe ? kKeepMs : kProbeMs;
      const bool woken = m_wake.wait_for(g, std::chrono::milliseconds(ms),
                                         [this, pause] { return m_stop || (pause == 0 && !m_queue.empty()); });
      if (m_stop) break;
      pause = 0;
      if (!woken && m_queue.empty()) {
        g.unlock();
        bool present = true;
        if (m_pipe) {
          Disconnect();  // nothing for a while: free the plug-in's instance
        } else {
          const std::unique_ptr<PipeClient> probe = m_makeClient();
          present = probe->Present();
        }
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
  g.unlock();
  Disconnect();
}

void ScreenDispatcher::Disconnect() {
  m_writer.reset();
  if (m_pipe) m_pipe->Finish();
  m_pipe.reset();
}

bool ScreenDispatcher::Connect(std::string& error, bool& present) {
  std::unique_ptr<PipeClient> pipe = m_makeClient();
  switch (pipe->Open(kOpenWaitMs)) {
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
      error = "cannot open the plug-in's pipe (error " + std::to_string(pipe->LastError()) + ")";
      return false;
  }
  present = true;
  wire::KeyBlock key;
  if (!m_key(key.data(), key.size())) {
    error = "no random key from the system";
    pipe->Finish();
    return false;
  }
  auto writer = std::make_unique<PipeWriter>(*pipe, key);
  if (!writer->KeyBlock()) {
    error = "the pipe broke (error " + std::to_string(pipe->LastError()) + ")";
    pipe->Finish();
    return false;
  }
  m_pipe = std::move(pipe);
  m_writer = std::move(writer);
  return true;
}

bool ScreenDispatcher::Send(const ScreenCommand& c) {
  PipeWriter& w = *m_writer;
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

std::size_t ScreenDispatcher::Deliver(const std::vector<ScreenCommand>& batch, std::string& error, bool& present) {
  // A kept connection may have been ended by the plug-in since our last
  // write; a fresh one failing is a real failure.
  bool kept = m_pipe != nullptr;
  if (!kept && !Connect(error, present)) return 0;
  present = true;
  std::size_t done = 0;
  while (done < batch.size()) {
    if (Send(batch[done])) {
      if (batch[done].delivered) batch[done].delivered();
      ++done;
      kept = false;
      continue;
    }
    const std::uint32_t code = m_pipe->LastError();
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
