#pragma once
// A plug-in that takes nothing: the pipe's write never returns until the
// test lets it (the key block goes, then nothing). Shared, so a write left
// running keeps it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "tools/pipe/pipe_client.h"

namespace webtest {

struct StuckPipe {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int stuck = 0;     // writes waiting
  int returned = 0;  // writes let through

  void Stick() {
    std::unique_lock<std::mutex> g(lock);
    ++stuck;
    changed.notify_all();
    changed.wait(g, [this] { return open; });
    ++returned;
    changed.notify_all();
  }
  void WaitStuck() {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [this] { return stuck > 0; });
  }
  void OpenAndWaitReturned() {
    std::unique_lock<std::mutex> g(lock);
    open = true;
    changed.notify_all();
    changed.wait(g, [this] { return returned == stuck; });
  }
  int Returned() {
    std::lock_guard<std::mutex> g(lock);
    return returned;
  }
};

class StuckClient final : public belumira::PipeClient {
 public:
  explicit StuckClient(std::shared_ptr<StuckPipe> pipe) : m_pipe(std::move(pipe)) {}
  OpenResult Open(std::uint32_t) override { return OpenResult::Connected; }
  std::uint32_t LastError() const override { return 0; }
  bool Write(const std::uint8_t*, std::size_t) override {
    if (m_writes++ > 0) m_pipe->Stick();  // the key block goes, then nothing
    return true;
  }
  void Finish() override {}
  bool Present() override { return true; }

 private:
  std::shared_ptr<StuckPipe> m_pipe;
  int m_writes = 0;
};

}  // namespace webtest
