#pragma once
// The hand-over point between the pipe thread, which appends records, and the
// frame loop, which looks at, takes and removes them. Three FIFO queues; a
// record flagged as priority jumps its queue.
//
// Locks: one mutex per queue, held for the whole of each operation; no
// operation ever holds two of them, so there is no lock order to keep.
#include <deque>
#include <mutex>

#include "channel/global_memory.h"
#include "channel/picture_block.h"
#include "channel/queued_message.h"

namespace belumira {

class MessageQueue {
 public:
  // `pictureMemory` made the PictureBlocks pushed into PictureQueue and must
  // outlive the queues.
  explicit MessageQueue(GlobalMemory& pictureMemory);
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;
  virtual ~MessageQueue();

  // Appends at the back; the queue owns the record from now on, also when
  // appending fails (it is released, and the error passed on).
  void Push(int queue, QueuedMessage* record);

  // With `record` null: delivers the first priority record, taken out of the
  // queue (the caller owns it), or else the front record, left in the queue
  // (it stays valid until the caller removes it with PopFront). With
  // `record` already set, looks at nothing. True when it delivered.
  bool Peek(int queue, QueuedMessage*& record);

  // Removes and releases the front record. For PictureQueue the block has
  // been handed on, so only the record is released.
  void PopFront(int queue);
  // Removes and releases every record of the queue.
  void Clear(int queue);
  // Removes every TextQueue record whose text equals `text` exactly.
  void RemoveText(const char16_t* text);

  // Releases a record and its payload, each to the allocator that made it
  // (for records a caller took out with Peek).
  void Release(int queue, QueuedMessage* record) const;
  GlobalMemory& PictureMemory() const { return m_pictureMemory; }

  // Records in a queue (for tests and diagnostics).
  std::size_t Count(int queue);

 private:
  static constexpr int kQueueCount = 3;
  struct Queue {
    std::mutex lock;
    std::deque<QueuedMessage*> records;
  };
  static bool Valid(int queue) { return queue >= 0 && queue < kQueueCount; }

  GlobalMemory& m_pictureMemory;
  Queue m_queues[kQueueCount];
};

}  // namespace belumira
