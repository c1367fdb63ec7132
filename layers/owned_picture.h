/*
 * Keeps a block pointer and its memory service together, so that one object at a time is
 * responsible for the release. Copies are deleted and a move empties its source; the destructor,
 * move assignment and Reset share one release path.
 */
#pragma once
// A picture block from the pipe, owned by the image layer and released to the
// allocator that made it.
#include <utility>

#include "channel/global_memory.h"
#include "channel/picture_block.h"

namespace belumira {

class OwnedPicture {
 public:
  OwnedPicture() = default;
  OwnedPicture(PictureBlock* block, GlobalMemory* memory) : m_block(block), m_memory(memory) {}
  OwnedPicture(OwnedPicture&& other) noexcept
      : m_block(std::exchange(other.m_block, nullptr)), m_memory(std::exchange(other.m_memory, nullptr)) {}
  OwnedPicture& operator=(OwnedPicture&& other) noexcept {
    // Without this check, assigning an object to itself would release the block it is meant to
    // keep.
    if (this != &other) {
      Reset();
      m_block = std::exchange(other.m_block, nullptr);
      m_memory = std::exchange(other.m_memory, nullptr);
    }
    return *this;
  }
  OwnedPicture(const OwnedPicture&) = delete;
  OwnedPicture& operator=(const OwnedPicture&) = delete;
  ~OwnedPicture() { Reset(); }

  void Reset() {
    // Both members are cleared before the release, so a second Reset, or the destructor after one,
    // finds null and does nothing.
    PictureBlock* block = std::exchange(m_block, nullptr);
    GlobalMemory* memory = std::exchange(m_memory, nullptr);
    if (block != nullptr && memory != nullptr) ReleasePictureBlock(*memory, block);
  }
  PictureBlock* Get() const { return m_block; }
  explicit operator bool() const { return m_block != nullptr; }

 private:
  PictureBlock* m_block = nullptr;
  GlobalMemory* m_memory = nullptr;
};

}  // namespace belumira
