#pragma once
// What Peek hands the frame loop: one record of a queue, either taken out of
// it (a priority record) or its front record, left in place. The handle ends
// the record once, as it came: a taken record is released with what is left
// of its payload, a front record is removed from its queue. Move-only; it
// must not outlive its queue.
//
// Threads: the frame loop's, like Peek.
#include <cstdint>

#include "channel/queued_message.h"

namespace belumira {

class MessageQueue;

class PeekedMessage {
 public:
  PeekedMessage() = default;
  PeekedMessage(PeekedMessage&& other) noexcept;
  PeekedMessage& operator=(PeekedMessage&& other) noexcept;
  PeekedMessage(const PeekedMessage&) = delete;
  PeekedMessage& operator=(const PeekedMessage&) = delete;
  ~PeekedMessage() { Finish(); }

  explicit operator bool() const { return m_record != nullptr; }
  std::int32_t Kind() const { return m_record->kind; }
  // The record's payload as it is, still owned by the record.
  const void* Payload() const { return m_record->payload; }
  // Hands the payload on (a picture to the image layer): from now on it is
  // the caller's, and the record goes without it.
  void* TakePayload();
  // Not done with yet: a front record stays at the front, a taken one goes
  // back into its queue, and either is offered again.
  void KeepForNextFrame();

 private:
  friend class MessageQueue;
  PeekedMessage(MessageQueue& queue, int index, QueuedMessage* record, bool takenOut)
      : m_queue(&queue), m_index(index), m_record(record), m_takenOut(takenOut) {}
  void Finish();

  MessageQueue* m_queue = nullptr;
  int m_index = 0;
  QueuedMessage* m_record = nullptr;
  bool m_takenOut = false;  // Peek took it out of the queue: ours alone
};

}  // namespace belumira
