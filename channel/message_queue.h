#pragma once
// The hand-over point between the pipe thread, which appends records, and the
// frame loop, which looks at, takes and removes them. Three FIFO queues; a
// record flagged as priority jumps its queue.
//
// What a sender can make the queues hold is bounded, also while the host
// draws no frames (the host is a 32-bit process): waiting pictures by count
// and bytes, the oldest dropped for the newest (only the newest matters on
// screen); window requests by count, the oldest dropped; texts by count, a
// new one refused (their order matters). Each drop is logged; refusals once
// per run of them.
//
// Threads: the pipe threads push (and drop the oldest for room); the frame
// loop on the drawing thread peeks, pops, removes and clears. Each queue's
// records, counts and flags are written by both, under its lock.
// Locks: one mutex per queue, held for the whole of each operation; no
// operation ever holds two of them, so there is no lock order to keep. The
// log's lock is taken under them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/thread_annotations.h"
#include "channel/global_memory.h"
#include "channel/peeked_message.h"
#include "channel/picture_block.h"
#include "channel/queued_message.h"

namespace belumira {

class MessageQueue {
 public:
  static constexpr std::size_t kMaxWaitingPictures = 4;
  static constexpr std::uint64_t kMaxWaitingPictureBytes = 64ull * 1024 * 1024;
  static constexpr std::size_t kMaxWaitingTexts = 256;  // shown texts and delete requests
  static constexpr std::size_t kMaxWaitingControls = 64;

  // `pictureMemory` made the PictureBlocks pushed into PictureQueue and must
  // outlive the queues.
  explicit MessageQueue(GlobalMemory& pictureMemory);
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;
  virtual ~MessageQueue();

  // Appends at the back, within the bounds above; the queue owns the record
  // from now on, also when it is refused or appending fails (it is released,
  // and the error passed on). False when the record was refused. The front
  // record the frame loop was last shown is never the one dropped. A clear
  // request is always taken, once: a second waiting one would do nothing.
  bool Push(int queue, QueuedMessage* record);

  // The first priority record, taken out of the queue, or else the front
  // record, left in it; empty when the queue is. The handle ends the record
  // as it came: no caller chooses how it is released.
  PeekedMessage Peek(int queue);

  // The same as a plain pointer, for callers not yet on the handle. With
  // `record` null: delivers the first priority record, taken out of the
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

  // The queue is at its bound: a further record is refused, or an older one
  // dropped for it.
  bool Full(int queue);

  // Records in a queue, and bytes of the pictures waiting (for tests and
  // diagnostics).
  std::size_t Count(int queue);
  // Any record in any queue, without a lock: the frame loop's question
  // whether a frame has a message to take. A record pushed meanwhile is seen
  // by the next frame, as it would be after a Peek.
  bool AnyWaiting() const {
    return (m_waiting[0].load(std::memory_order_acquire) | m_waiting[1].load(std::memory_order_acquire) |
            m_waiting[2].load(std::memory_order_acquire)) != 0;
  }
  std::uint64_t WaitingPictureBytes();

 private:
  friend class PeekedMessage;
  static constexpr int kQueueCount = 3;
  struct Entry {
    QueuedMessage* record;
    // PictureQueue: the picture's data bytes, noted at the push: once the
    // frame loop has the block, it may be freed before the record is popped.
    std::uint64_t bytes;
  };
  struct Queue {
    Mutex lock;
    std::deque<Entry> records TS_GUARDED_BY(lock);
    // Peek showed the front record without taking it: the frame loop may be
    // using it, so it must not be dropped to make room.
    bool frontShown TS_GUARDED_BY(lock) = false;
    bool refusing TS_GUARDED_BY(lock) = false;    // a run of refusals is under way (logged once)
    std::uint64_t bytes TS_GUARDED_BY(lock) = 0;  // PictureQueue: data bytes waiting
  };
  static bool Valid(int queue) { return queue >= 0 && queue < kQueueCount; }
  // After every change of a queue's records, under its lock.
  void Recount(Queue& q) TS_REQUIRES(q.lock);
  static std::uint64_t PictureBytes(int queue, const QueuedMessage* record);
  // Takes the entry out of `q` (queue number `queue`) and releases what the
  // queue still owns of it.
  void Remove(Queue& q, int queue, std::deque<Entry>::iterator at) TS_REQUIRES(q.lock);
  // Drops the oldest record that may be dropped; false when there is none.
  bool DropOldest(Queue& q, int queue) TS_REQUIRES(q.lock);
  // Delivers as Peek does; `takenOut`: the record is out of the queue.
  bool PeekRecord(int queue, QueuedMessage*& record, bool& takenOut);
  // A peeked record the frame loop is done with: released, or removed from
  // the front with what is left of its payload.
  void EndPeeked(int queue, QueuedMessage* record, bool takenOut);

  GlobalMemory& m_pictureMemory;
  // Each queue's record count, read without its lock; side by side, so the
  // frame loop's question costs one cache line.
  std::atomic<std::uint32_t> m_waiting[kQueueCount] = {};
  Queue m_queues[kQueueCount];
};

}  // namespace belumira
