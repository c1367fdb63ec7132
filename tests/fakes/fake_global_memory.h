#pragma once
// A global-memory allocator on the C++ heap that remembers which blocks it
// handed out, so tests see a block released to the wrong allocator, twice, or
// never. Thread-safe: the pipe thread allocates, the test thread releases.
#include <cstdlib>
#include <mutex>
#include <set>

#include "channel/global_memory.h"

namespace belumira::fakes {

class FakeGlobalMemory final : public GlobalMemory {
 public:
  ~FakeGlobalMemory() override {
    for (void* p : m_live) std::free(p);
  }
  void* AllocFixed(std::size_t bytes) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (failNext) {
      failNext = false;
      return nullptr;
    }
    void* p = std::calloc(1, bytes);
    if (p != nullptr) m_live.insert(p);
    ++allocations;
    return p;
  }
  void Free(void* block) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (block == nullptr) return;
    if (m_live.erase(block) == 0) {
      ++foreignFrees;  // not ours, or already freed: do not touch it
      return;
    }
    std::free(block);
  }
  std::size_t Live() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_live.size();
  }

  bool failNext = false;
  int allocations = 0;
  int foreignFrees = 0;

 private:
  std::mutex m_lock;
  std::set<void*> m_live;
};

}  // namespace belumira::fakes
