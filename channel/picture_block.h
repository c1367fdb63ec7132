#pragma once
// A picture pushed over the pipe, on its way to the image layer. The block
// itself comes from the global-memory allocator, its data from the C runtime
// heap; whoever owns it last releases both with ReleasePictureBlock.
#include <cstdint>

#include "channel/global_memory.h"

namespace belumira {

struct PictureBlock {
  std::uint32_t width = 0;       // requested texture width (0: the picture's own)
  std::uint32_t height = 0;      // requested texture height
  std::uint32_t size = 0;        // bytes in data
  std::uint8_t* data = nullptr;  // a complete image file
};

// A zeroed block from `memory`, or null when the allocator refuses.
PictureBlock* NewPictureBlock(GlobalMemory& memory);
// Releases the data to the C runtime heap and the block to `memory`.
void ReleasePictureBlock(GlobalMemory& memory, PictureBlock* block);

}  // namespace belumira
