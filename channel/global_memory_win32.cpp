/*
 * Implements GlobalMemory with GlobalAlloc and GlobalFree through one shared, stateless object,
 * built on first use; freeing null does nothing.
 */
#include <windows.h>

#include "channel/global_memory.h"

namespace belumira {

namespace {
class Win32Global final : public GlobalMemory {
 public:
  void* AllocFixed(std::size_t bytes) override { return GlobalAlloc(GMEM_FIXED, bytes); }
  void Free(void* block) override {
    if (block != nullptr) GlobalFree(block);
  }
};
}  // namespace

GlobalMemory& Win32GlobalMemory() {
  static Win32Global memory;
  return memory;
}

}  // namespace belumira
