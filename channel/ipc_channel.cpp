#include "channel/ipc_channel.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <type_traits>

#include "base/log.h"
#include "channel/wire_decoder.h"

namespace belumira {

namespace {
// Between failed connects only: a pipe stuck in an error state must not spin.
constexpr int kConnectRetryNapMs = 100;
// The longest a read waits before the thread looks at the stop, the idle
// clock and a picture's pace again.
constexpr int kReadWaitMs = 50;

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
    case WireDecoder::Fault::PictureWaitsForRoom:
      break;  // the wait for room says how it ends
  }
}
}  // namespace

IPCChannel::IPCChannel(const PipeFactory& makePipe, GlobalMemory& pictureMemory, int idleTimeoutMs)
    : MessageQueue(pictureMemory), m_idleTimeoutMs(idleTimeoutMs) {
  const std::int32_t before = status.load();
  for (int k = 0; k < kMaxSenders; ++k) m_pipes.push_back(makePipe ? makePipe() : nullptr);
  for (int k = 0; k < kMaxSenders; ++k) {
    {
      MutexLock lock(m_lock);
      ++m_threadsRunning;
    }
    try {
      threads.emplace_back(&IPCChannel::ServerThread, this, k);
    } catch (const std::system_error&) {
      {
        MutexLock lock(m_lock);
        --m_threadsRunning;
      }
      LOG_LINE_HEX("Error: creating thread number", k);
      TearDown();
      return;
    }
  }
  {
    MutexLock lock(m_lock);
    while (status.load() == before) lock.Wait(m_wake);
  }
  if (status.load() == -1) {
    LOG_LINE_HEX("Error: creating channel on thread number", 0);
    TearDown();
  }
}

IPCChannel::~IPCChannel() { TearDown(); }

bool IPCChannel::StopThreads() {
  if (m_tornDown) return false;
  m_tornDown = true;
  // Logged before the stop so the threads' last lines always follow them.
  for (std::thread& t : threads) LOG_LINE_HEX("Destroying comunication channel thread", ThreadValue(t));
  SetStopped();
  return true;
}

void IPCChannel::TearDown() {
  if (!StopThreads()) return;
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  threads.clear();
  LOG_LINE("Comunication channel destroyed");
}

IPCChannel::Closed IPCChannel::Close(std::unique_ptr<IPCChannel> channel,
                                     std::chrono::steady_clock::time_point deadline,
                                     const std::function<void()>& pinCode) {
  if (!channel || !channel->StopThreads()) return Closed::kJoined;  // the unique_ptr deletes it
  IPCChannel& c = *channel;
  {
    MutexLock lock(c.m_lock);
    while (c.m_threadsRunning > 0 && lock.WaitUntil(c.m_wake, deadline) != std::cv_status::timeout) {
    }
    if (c.m_threadsRunning > 0) {
      // A read or decode that does not come back: the thread cannot be
      // cancelled, so it keeps the channel, and its code must stay loaded.
      LOG_LINE_HEX("Comunication channel thread still running at stop: left to finish alone, threads",
                   c.m_threadsRunning);
      c.m_leftAlone = true;
      // Still under the lock, which the last thread needs before it deletes.
      for (std::thread& t : c.threads) t.detach();
      c.threads.clear();
      static_cast<void>(channel.release());
    }
  }
  if (!channel) {
    if (pinCode) pinCode();
    return Closed::kLeftRunning;
  }
  for (std::thread& t : c.threads)
    if (t.joinable()) t.join();
  c.threads.clear();
  LOG_LINE("Comunication channel destroyed");
  return Closed::kJoined;
}

void IPCChannel::SetStopped() {
  {
    MutexLock lock(m_lock);
    status.store(-1);
  }
  m_wake.notify_all();
  // Ends every wait for a sender or a message at once.
  for (auto& pipe : m_pipes)
    if (pipe) pipe->Wake();
}

void IPCChannel::Nap(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MutexLock lock(m_lock);
  while (status.load() > 0 && std::chrono::steady_clock::now() < until) lock.WaitUntil(m_wake, until);
}

void IPCChannel::ServerThread(int number) {
  ServeAsThread(number);
  if (ThreadEnded()) {
    LOG_LINE("Comunication channel destroyed");
    delete this;  // let go of by Close: nothing of it is touched after this
  }
}

bool IPCChannel::ThreadEnded() {
  MutexLock lock(m_lock);
  --m_threadsRunning;
  // Notified under the lock: once that is let go, the owner may delete the
  // channel.
  m_wake.notify_all();
  return m_threadsRunning == 0 && m_leftAlone;
}

void IPCChannel::ServeAsThread(int number) {
  PipeServer* pipe = m_pipes[static_cast<std::size_t>(number)].get();
  // Nothing thrown may end the host process from this thread.
  try {
    if (pipe == nullptr) {
      SetStopped();
      return;
    }
    Serve(*pipe);
  } catch (...) {
    LOG_LINE("Error: comunication channel thread failed");
    if (pipe) pipe->Close();
    EndListening();
    SetStopped();
  }
}

void IPCChannel::EndListening() {
  {
    MutexLock lock(m_lock);
    m_listening = false;
  }
  m_wake.notify_all();
}

void IPCChannel::Serve(PipeServer& pipe) {
  WireDecoder decoder(PictureMemory(), &m_arriving);
  for (;;) {
    std::uint32_t handle = 0;
    {
      // One instance listens at a time: the others wait for their turn, so
      // a sender always finds the newest instance, and none while every
      // thread serves one.
      MutexLock lock(m_lock);
      while (status.load() >= 0 && m_listening) lock.Wait(m_wake);
      if (status.load() < 0) return;
      // Made under the lock, so "first" is true exactly when no instance of
      // ours is open.
      const auto kind = m_openInstances == 0 ? PipeServer::InstanceKind::First : PipeServer::InstanceKind::Another;
      if (!pipe.Create(kind)) {
        // The constructor reports the first failure; a later one only here.
        const bool later = m_instancesMade > 0;
        lock.Unlock();
        if (later) LOG_LINE_HEX("Error: creating channel on thread number", 0);
        SetStopped();
        return;
      }
      m_listening = true;
      ++m_openInstances;
      ++m_instancesMade;
      handle = pipe.HandleValue();
      // Logged before status moves, so it comes before the constructor returns.
      LOG_LINE_HEX("Comunication channel created", handle);
      // Raised only while no stop is requested: adding 1 to a -1 would undo it.
      const std::int32_t s = status.load();
      if (s >= 0) status.store(s + 1);
    }
    m_wake.notify_all();

    bool failing = false;
    bool served = false;
    while (!served && status.load() > 0) {
      // Waits for a sender, or for the stop, without a polling nap.
      const PipeServer::ConnectState state = pipe.Connect();
      if (state == PipeServer::ConnectState::Connected) {
        // The next idle thread makes the next instance.
        EndListening();
        ServeConnection(pipe, decoder);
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
      EndListening();
      LOG_LINE_HEX("Comunication channel not connected! status is", status.load());
    }
    {
      MutexLock lock(m_lock);
      pipe.Close();
      --m_openInstances;
    }
    LOG_LINE_HEX("Comunication channel closed", handle);
    if (status.load() < 0) return;
  }
}

bool IPCChannel::WaitForPictureRoom(WireDecoder& decoder) {
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    if (status.load() <= 0) return true;  // the stop ends the connection, and says so
    const auto waited = std::chrono::steady_clock::now() - started;
    if (waited >= std::chrono::milliseconds(kPictureRoomWaitMs)) {
      LOG_LINE_HEX("Comunication channel ended: no room beside the pictures arriving, size",
                   decoder.WaitingPictureSize());
      return false;
    }
    m_pacingNaps.fetch_add(1);
    Nap(kFullQueuePaceMs);
    const WireDecoder::Result result = decoder.RetryWaitingPicture();
    if (result.fault == WireDecoder::Fault::PictureWaitsForRoom) continue;
    LogFault(result);
    return !result.endConnection;
  }
}

bool IPCChannel::PictureKeepsUp(const WireDecoder& decoder, std::chrono::steady_clock::time_point started) const {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  if (ms <= kPictureGraceMs) return true;
  const std::uint64_t due = static_cast<std::uint64_t>(ms - kPictureGraceMs) * kPictureFloorBytesPerSecond / 1000;
  return decoder.PictureReceived() >= due;
}

void IPCChannel::ServeConnection(PipeServer& pipe, WireDecoder& decoder) {
  decoder.StartConnection();
  LOG_LINE("Comunication channel starting...");
  LOG_LINE("Comunication channel started success");
  // Every end of a connection says why, once.
  int idleMs = 0;
  bool ended = false;
  std::chrono::steady_clock::time_point pictureStarted{};
  while (!ended) {
    if (status.load() <= 0) {
      LOG_LINE("Comunication channel ended: stop requested");
      break;
    }
    if (idleMs >= m_idleTimeoutMs) {
      // A sender that sends nothing would keep an instance from the others.
      LOG_LINE_HEX("Comunication channel ended: sender idle, milliseconds", idleMs);
      break;
    }
    if (decoder.InPictureData() && !PictureKeepsUp(decoder, pictureStarted)) {
      LOG_LINE_HEX("Comunication channel ended: picture data slower than 64 KiB a second, bytes received",
                   decoder.PictureReceived());
      break;
    }
    std::size_t got = 0;
    const int wait = m_idleTimeoutMs - idleMs < kReadWaitMs ? m_idleTimeoutMs - idleMs : kReadWaitMs;
    const auto asked = std::chrono::steady_clock::now();
    const PipeServer::ReadState state = pipe.Read(decoder.ReadBuffer(), decoder.ReadSize(), got, wait);
    switch (state) {
      case PipeServer::ReadState::Data: {
        idleMs = 0;
        const bool inPicture = decoder.InPictureData();
        const WireDecoder::Result result = decoder.Received(got);
        LogFault(result);
        if (result.endConnection) {
          ended = true;  // the fault's line is the cause
          break;
        }
        if (result.fault == WireDecoder::Fault::PictureWaitsForRoom && !WaitForPictureRoom(decoder)) {
          ended = true;
          break;
        }
        if (!inPicture && decoder.InPictureData()) pictureStarted = std::chrono::steady_clock::now();
        if (result.record != nullptr) {
          Push(result.queue, result.record);
          // The old pace only where the frame loop is behind: a sender that
          // outruns a full queue waits in its own writes.
          if (Full(result.queue)) {
            m_pacingNaps.fetch_add(1);
            Nap(kFullQueuePaceMs);
          }
        }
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
        LOG_LINE_HEX("Comunication channel ended: read error", pipe.ErrorCode());
        ended = true;
        break;
    }
  }
  // First, so that no read is still pending into the picture's buffer.
  pipe.Disconnect();
  if (decoder.InPictureData() || decoder.WaitingForRoom()) {
    LOG_LINE("Error: picture data incomplete, picture dropped");
  }
  decoder.AbandonPicture();
  LOG_LINE_HEX("Comunication channel stopped", pipe.HandleValue());
}

}  // namespace belumira
