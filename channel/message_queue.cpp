/*
 * Keeps records in per-queue deques and decides at each push what gives way. Push makes room or
 * refuses before appending; PeekRecord either detaches a priority record or marks the front as
 * shown; EndPeeked or PopFront then finishes it. The shown mark links the two sides: DropOldest
 * skips the front while it is set. Entry sizes feed the byte total, and Recount copies each length
 * to the lock-free counters.
 */
#include "channel/message_queue.h"

#include <cstdlib>

#include "base/log.h"
#include "channel/wire_format.h"

namespace belumira {

// With the shown front record kept, the newest picture must still fit beside
// it.
static_assert(MessageQueue::kMaxWaitingPictureBytes >= 2ull * kMaxPictureBytesOnWire);
// One slot is for the shown front, one for the newest. With a bound of 1, DropOldest would find
// nothing to drop and Push would exceed the bound.
static_assert(MessageQueue::kMaxWaitingPictures >= 2 && MessageQueue::kMaxWaitingControls >= 2);

namespace {
// Both texts must be zero-terminated. For "ab" and "abc" the loop stops at the first text's
// terminator, and comparing 0 with 'c' gives false.
bool SameText(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Meaningful for TextQueue records only: kKindShowPicture has the same value as kKindShowText.
// Clear requests have no payload to compare.
bool CarriesText(const QueuedMessage& record) {
  return (record.kind == kKindShowText || record.kind == kKindDeleteText) && record.payload != nullptr;
}
}  // namespace

MessageQueue::MessageQueue(GlobalMemory& pictureMemory) : m_pictureMemory(pictureMemory) {}

MessageQueue::~MessageQueue() {
  for (int q = 0; q < kQueueCount; ++q) Clear(q);
}

// The queue number, not the kind, selects the allocator, because kinds overlap between queues. A
// null payload is fine on both paths.
void MessageQueue::Release(int queue, QueuedMessage* record) const {
  if (record == nullptr) return;
  if (queue == PictureQueue) {
    ReleasePictureBlock(m_pictureMemory, static_cast<PictureBlock*>(record->payload));
  } else {
    std::free(record->payload);
  }
  delete record;
}

std::uint64_t MessageQueue::PictureBytes(int queue, const QueuedMessage* record) {
  if (queue != PictureQueue || record->payload == nullptr) return 0;
  return static_cast<const PictureBlock*>(record->payload)->size;
}

void MessageQueue::Remove(Queue& q, int queue, std::deque<Entry>::iterator at) {
  if (at == q.records.begin()) q.frontShown = false;
  // Uses the size stored in the entry, since the payload may already have been handed on.
  q.bytes -= at->bytes;
  // Copied out first: erase invalidates the iterator.
  QueuedMessage* record = at->record;
  q.records.erase(at);
  Recount(q);
  Release(queue, record);
}

bool MessageQueue::DropOldest(Queue& q, int queue) {
  // With A shown and B, C behind it, B is dropped; with A alone, nothing can be.
  const std::size_t at = q.frontShown ? 1 : 0;
  if (q.records.size() <= at) return false;
  const Entry oldest = q.records[at];
  if (queue == PictureQueue) {
    LOG_LINE_HEX("Waiting picture dropped for a newer one, size", oldest.bytes);
  } else {
    LOG_LINE_HEX("Waiting window request dropped for a newer one, kind", oldest.record->kind);
  }
  Remove(q, queue, q.records.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool MessageQueue::Push(int queue, QueuedMessage* record) {
  if (record == nullptr) return false;
  if (!Valid(queue)) {
    Release(queue, record);
    return false;
  }
  Queue& q = m_queues[queue];
  const std::uint64_t bytes = PictureBytes(queue, record);
  bool taken = true;
  try {
    MutexLock guard(q.lock);
    if (queue == TextQueue) {
      if (record->kind == kKindClearText) {
        // A clear request skips the text bound, so it still gets in when 256 texts wait.
        for (const Entry& e : q.records)
          if (e.record->kind == kKindClearText) taken = false;  // already asked for: nothing to log
      } else if (q.records.size() >= kMaxWaitingTexts) {
        taken = false;
        if (!q.refusing) LOG_LINE_HEX("Text queue full, texts refused until it drains; waiting", q.records.size());
        // The 257th text is refused and logged, the 258th refused silently; the next accepted text
        // ends the run.
        q.refusing = true;
      } else {
        q.refusing = false;
      }
    } else if (queue == PictureQueue) {
      // Stops when both bounds hold or only a shown front is left. With four waiting and the front
      // shown, the second goes and the new one becomes the fourth.
      while ((q.records.size() >= kMaxWaitingPictures || q.bytes + bytes > kMaxWaitingPictureBytes) &&
             DropOldest(q, queue)) {
      }
    } else {
      while (q.records.size() >= kMaxWaitingControls && DropOldest(q, queue)) {
      }
    }
    if (taken) {
      q.records.push_back(Entry{record, bytes});
      q.bytes += bytes;
      Recount(q);
    }
  } catch (...) {
    // The guard is already gone here, and nothing after push_back throws, so this record is not in
    // the deque as well.
    Release(queue, record);
    throw;
  }
  if (!taken) Release(queue, record);
  return taken;
}

PeekedMessage MessageQueue::Peek(int queue) {
  QueuedMessage* record = nullptr;
  bool takenOut = false;
  if (!PeekRecord(queue, record, takenOut)) return {};
  return PeekedMessage(*this, queue, record, takenOut);
}

bool MessageQueue::Peek(int queue, QueuedMessage*& record) {
  bool takenOut = false;
  return PeekRecord(queue, record, takenOut);
}

// Priority records are searched for first, so a delete request queued behind texts comes out
// before them. The record must come in null, which keeps a caller from overwriting one it still
// holds.
bool MessageQueue::PeekRecord(int queue, QueuedMessage*& record, bool& takenOut) {
  if (record != nullptr || !Valid(queue)) return false;
  Queue& q = m_queues[queue];
  MutexLock guard(q.lock);
  // Looking again means the frame loop is done with what it was shown before.
  q.frontShown = false;
  for (auto it = q.records.begin(); it != q.records.end(); ++it) {
    if (it->record->priority != 0) {
      record = it->record;
      takenOut = true;
      q.bytes -= it->bytes;
      q.records.erase(it);
      Recount(q);
      return true;
    }
  }
  if (q.records.empty()) return false;
  record = q.records.front().record;
  takenOut = false;
  q.frontShown = true;
  return true;
}

void MessageQueue::EndPeeked(int queue, QueuedMessage* record, bool takenOut) {
  if (takenOut) {
    Release(queue, record);
    return;
  }
  Queue& q = m_queues[queue];
  MutexLock guard(q.lock);
  // Only the frame loop removes records, and a clear or delete it acted on
  // may have taken this one along already.
  if (!q.records.empty() && q.records.front().record == record) Remove(q, queue, q.records.begin());
}

// Relies on the front still being the record last shown: pushes append at the back and DropOldest
// spares a shown front.
void MessageQueue::PopFront(int queue) {
  if (!Valid(queue)) return;
  Queue& q = m_queues[queue];
  MutexLock guard(q.lock);
  if (q.records.empty()) return;
  if (queue == PictureQueue) q.records.front().record->payload = nullptr;  // the block went to the image frame
  Remove(q, queue, q.records.begin());
}

void MessageQueue::Clear(int queue) {
  if (!Valid(queue)) return;
  Queue& q = m_queues[queue];
  MutexLock guard(q.lock);
  for (const Entry& e : q.records) Release(queue, e.record);
  q.records.clear();
  Recount(q);
  q.frontShown = false;
  q.bytes = 0;
}

void MessageQueue::RemoveText(const char16_t* text) {
  if (text == nullptr) return;
  Queue& q = m_queues[TextQueue];
  MutexLock guard(q.lock);
  for (auto it = q.records.begin(); it != q.records.end();) {
    // Matches waiting delete requests as well as shown texts.
    if (CarriesText(*it->record) && SameText(static_cast<const char16_t*>(it->record->payload), text)) {
      // Erasing invalidates deque iterators, so the position is kept as an index. After removing
      // index 2, the next record has moved into index 2.
      const std::ptrdiff_t at = it - q.records.begin();
      Remove(q, TextQueue, it);
      it = q.records.begin() + at;
    } else {
      ++it;
    }
  }
}

bool MessageQueue::Full(int queue) {
  if (!Valid(queue)) return false;
  Queue& q = m_queues[queue];
  MutexLock guard(q.lock);
  switch (queue) {
    case TextQueue:
      return q.records.size() >= kMaxWaitingTexts;
    case PictureQueue:
      // Below the byte bound this is false, yet a large enough picture can still push older ones
      // out.
      return q.records.size() >= kMaxWaitingPictures || q.bytes >= kMaxWaitingPictureBytes;
    default:
      return q.records.size() >= kMaxWaitingControls;
  }
}

std::size_t MessageQueue::Count(int queue) {
  if (!Valid(queue)) return 0;
  Queue& q = m_queues[queue];
  MutexLock guard(q.lock);
  return q.records.size();
}

void MessageQueue::Recount(Queue& q) {
  // The queue's place in m_queues gives the counter's index. Storing under the lock keeps the
  // counter in step with the deque.
  m_waiting[&q - m_queues].store(static_cast<std::uint32_t>(q.records.size()), std::memory_order_release);
}

std::uint64_t MessageQueue::WaitingPictureBytes() {
  Queue& q = m_queues[PictureQueue];
  MutexLock guard(q.lock);
  return q.bytes;
}

}  // namespace belumira
