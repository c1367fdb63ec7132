#pragma once
// One record of the message queues. Plain on purpose: the pipe thread makes
// it, the frame loop acts on it and releases it.
#include <cstdint>

namespace belumira {

struct QueuedMessage {
  std::int32_t kind = 0;
  // Kind-dependent, owned by the record: a zero-terminated UTF-16 text or a
  // 4-byte window handle value (both from the C runtime heap), or a
  // PictureBlock (from the global-memory allocator), or null.
  void* payload = nullptr;
  std::uint8_t priority = 0;  // 1: taken ahead of older unflagged records
};

// Indices of the three queues.
enum QueueIndex : int { TextQueue = 0, ControlQueue = 1, PictureQueue = 2 };

// The kinds of each queue.
enum MessageKind : std::int32_t {
  kKindShowText = 0,     // TextQueue
  kKindAttach = 1,       // ControlQueue
  kKindDetach = 2,       // ControlQueue
  kKindDeleteText = 3,   // TextQueue
  kKindClearText = 4,    // TextQueue
  kKindShowPicture = 0,  // PictureQueue
};

}  // namespace belumira
