/*
 * Builds and releases picture blocks, pairing each part with its own allocator.
 */
#include "channel/picture_block.h"

#include <cstdlib>
#include <new>

namespace belumira {

PictureBlock* NewPictureBlock(GlobalMemory& memory) {
  void* raw = memory.AllocFixed(sizeof(PictureBlock));
  if (raw == nullptr) return nullptr;
  return new (raw) PictureBlock();
}

void ReleasePictureBlock(GlobalMemory& memory, PictureBlock* block) {
  if (block == nullptr) return;
  // Freed before the block, which holds the only pointer used here.
  std::free(block->data);
  block->~PictureBlock();
  memory.Free(block);
}

}  // namespace belumira
