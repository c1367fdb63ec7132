#include "channel/ipc_channel.h"

#include <chrono>
#include <system_error>
#include <type_traits>

#include "channel/wire_decoder.h"
#include "base/log.h"

namespace belumira {

namespace {
// Between failed connects only: a pipe stuck in an error state must not spin.
constexpr int kConnectRetryNapMs = 100;
// After every message: a sender gets at most about 20 messages a second in.
constexpr int kReadNapMs = 50;

// A thread's native handle as a log value, whatever type the platform's
// thread library uses for it.
std::uint32_t ThreadValue(std::thread& t) {
  auto handle = t.native_handle();
  if constexpr (std::is_pointer_v<decltype(handle)>) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
  } else {
    return static_cast<std::uint32_t>(handle);
  }
}

void LogFault(const WireDecoder::Result& r) {
  switch (r.fault) {
    case WireDecoder::Fault::None:
      break;
    case WireDecoder::Fault::NotAKeyBlock:
      LOG_LINE_HEX("Error: key block expected, message length", r.value);
      break;
    case WireDecoder::Fault::ShortBody:
      LOG_LINE_HEX("Error: message too short, length", r.value);
      break;
    case WireDecoder::Fault::PictureTooLarge:
      LOG_LINE_HEX("Error: picture size refused", r.value);
      break;
    case WireDecoder::Fault::PictureNoMemory:
      LOG_LINE_HEX("Error: no memory for picture of size", r.value);
      break;
    case WireDecoder::Fault::TextNoMemory:
      LOG_LINE_HEX("Error: no memory for text of length", r.value);
      break;
    case WireDecoder::Fault::EmptyMessage:
      LOG_LINE("Message dropped: empty");
      break;
    case WireDecoder::Fault::MessageTooLong:
      LOG_LINE_HEX("Message dropped: 512 bytes or more, length", r.value);
      break;
    case WireDecoder::Fault::UnknownType:
      LOG_LINE_HEX("Message dropped: unknown type", r.value);
      break;
  }
}
}  // namespace

IPCChannel::IPCChannel(std::unique_ptr<PipeServer> pipe, GlobalMemory& pictureMemory, int idleTimeoutMs)
    : MessageQueue(pictureMemory), m_pipe(std::move(pipe)), m_idleTimeoutMs(idleTimeoutMs) {
  const std::int32_t before = status.load();
  try {
    threads.emplace_back(&IPCChannel::ServerThread, this);
  } catch (const std::system_error&) {
    LOG_LINE_HEX("Error: creating thread number", 0);
    TearDown();
    return;
  }
  {
    std::unique_lock<std::mutex> guard(m_wakeLock);
    m_wake.wait(guard, [&] { return status.load() != before; });
  }
  if (status.load() == -1) {
    LOG_LINE_HEX("Error: creating channel on thread number", 0);
    TearDown();
  }
}

IPCChannel::~IPCChannel() { TearDown(); }

void IPCChannel::TearDown() {
  if (m_tornDown) return;
  m_tornDown = true;
  for (std::thread& t : threads) {
    // Logged before the stop so the thread's last lines always follow it.
    LOG_LINE_HEX("Destroying comunication channel thread", ThreadValue(t));
    SetStopped();
    if (t.joinable()) t.join();
  }
  SetStopped();
  threads.clear();
  LOG_LINE("Comunication channel destroyed");
}

void IPCChannel::SetStopped() {
  {
    std::lock_guard<std::mutex> guard(m_wakeLock);
    status.store(-1);
  }
  m_wake.notify_all();
  // Ends a wait for a sender or a message at once.
  if (m_pipe) m_pipe->Wake();
}

void IPCChannel::Nap(int ms) {
  std::unique_lock<std::mutex> guard(m_wakeLock);
  m_wake.wait_for(guard, std::chrono::milliseconds(ms), [&] { return status.load() <= 0; });
}

void IPCChannel::ServerThread() {
  // Nothing thrown may end the host process from this thread.
  try {
    Serve();
  } catch (...) {
    LOG_LINE("Error: comunication channel thread failed");
    if (m_pipe) m_pipe->Close();
    SetStopped();
  }
}

void IPCChannel::Serve() {
  if (status.load() < 0) return;
  WireDecoder decoder(PictureMemory());
  for (;;) {
    if (!m_pipe || !m_pipe->Create()) {
      // The constructor reports the first failure; a later one only here.
      if (m_instances > 0) LOG_LINE_HEX("Error: creating channel on thread number", 0);
      SetStopped();
      return;
    }
    ++m_instances;
    const std::uint32_t handle = m_pipe->HandleValue();
    // Logged before status moves, so it comes before the constructor returns.
    LOG_LINE_HEX("Comunication channel created", handle);
    {
      // Raised only while no stop is requested: adding 1 to a -1 would undo it.
      std::lock_guard<std::mutex> guard(m_wakeLock);
      std::int32_t s = status.load();
      if (s >= 0) status.store(s + 1);
    }
    m_wake.notify_all();

    bool failing = false;
    bool served = false;
    while (!served && status.load() > 0) {
      // Waits for a sender, or for the stop, without a polling nap.
      const PipeServer::ConnectState state = m_pipe->Connect();
      if (state == PipeServer::ConnectState::Connected) {
        ServeConnection(decoder);
        served = true;
        continue;
      }
      if (state == PipeServer::ConnectState::Failed) {
        // Once per run of failures, and not at full speed: a pipe stuck in
        // an error state must not fill the disk with log lines.
        if (!failing) LOG_LINE("Error starting comunication channel");
        failing = true;
        Nap(kConnectRetryNapMs);
      } else {
        failing = false;
      }
    }
    if (!served) {
      LOG_LINE_HEX("Comunication channel not connected! status is", status.load());
    }
    m_pipe->Close();
    LOG_LINE_HEX("Comunication channel closed", handle);
    if (status.load() < 0) return;
  }
}

void IPCChannel::ServeConnection(WireDecoder& decoder) {
  decoder.StartConnection();
  LOG_LINE("Comunication channel starting...");
  LOG_LINE("Comunication channel started success");
  // Every end of a connection says why, once.
  int idleMs = 0;
  bool ended = false;
  while (!ended) {
    if (status.load() <= 0) {
      LOG_LINE("Comunication channel ended: stop requested");
      break;
    }
    if (idleMs >= m_idleTimeoutMs) {
      // The only instance is ours while a sender holds it: one that sends
      // nothing would keep every other sender out.
      LOG_LINE_HEX("Comunication channel ended: sender idle, milliseconds", idleMs);
      break;
    }
    std::size_t got = 0;
    const int wait = m_idleTimeoutMs - idleMs < kReadNapMs ? m_idleTimeoutMs - idleMs : kReadNapMs;
    const auto asked = std::chrono::steady_clock::now();
    const PipeServer::ReadState state = m_pipe->Read(decoder.ReadBuffer(), decoder.ReadSize(), got, wait);
    switch (state) {
      case PipeServer::ReadState::Data: {
        idleMs = 0;
        const WireDecoder::Result result = decoder.Received(got);
        LogFault(result);
        if (result.record != nullptr) Push(result.queue, result.record);
        if (result.endConnection) {
          ended = true;  // the fault's line is the cause
          break;
        }
        Nap(kReadNapMs);
        break;
      }
      case PipeServer::ReadState::NoData: {
        const auto waited = std::chrono::steady_clock::now() - asked;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
        // A read that came back early (a fake, or a spurious wake) still
        // counts as the wait it was given, so the idle clock always moves.
        idleMs += ms > wait ? static_cast<int>(ms) : wait;
        break;
      }
      case PipeServer::ReadState::Closed:
        LOG_LINE("Comunication channel ended: sender closed the pipe");
        ended = true;
        break;
      case PipeServer::ReadState::TooLong:
        if (decoder.InPictureData()) {
          LOG_LINE_HEX("Comunication channel ended: picture data message longer than the rest, rest",
                       decoder.ReadSize());
        } else {
          LOG_LINE("Comunication channel ended: message longer than 512 bytes");
        }
        ended = true;
        break;
      case PipeServer::ReadState::Failed:
        LOG_LINE_HEX("Comunication channel ended: read error", m_pipe->ErrorCode());
        ended = true;
        break;
    }
  }
  // First, so that no read is still pending into the picture's buffer.
  m_pipe->Disconnect();
  if (decoder.InPictureData()) {
    LOG_LINE("Error: picture data incomplete, picture dropped");
    decoder.AbandonPicture();
  }
  LOG_LINE_HEX("Comunication channel stopped", m_pipe->HandleValue());
}

}  // namespace belumira
