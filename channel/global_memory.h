#pragma once
// The process's global-memory allocator (fixed blocks), behind an interface so
// the core stays portable. Picture blocks travel from the pipe thread to the
// image layer and are released there, so both ends must use this one.
#include <cstddef>

namespace belumira {

class GlobalMemory {
 public:
  virtual ~GlobalMemory() = default;
  // A fixed block of `bytes`, or null.
  virtual void* AllocFixed(std::size_t bytes) = 0;
  virtual void Free(void* block) = 0;
};

// The Win32 allocator (GlobalAlloc/GlobalFree); Windows builds only.
GlobalMemory& Win32GlobalMemory();

}  // namespace belumira
