/*
 * Passes a record between handles so that it is ended once: whoever takes m_record leaves null
 * behind, and Finish does nothing on null.
 */
#include "channel/peeked_message.h"

#include <utility>

#include "channel/message_queue.h"

namespace belumira {

PeekedMessage::PeekedMessage(PeekedMessage&& other) noexcept
    : m_queue(other.m_queue),
      m_index(other.m_index),
      m_record(std::exchange(other.m_record, nullptr)),
      m_takenOut(other.m_takenOut) {}

PeekedMessage& PeekedMessage::operator=(PeekedMessage&& other) noexcept {
  if (this != &other) {
    // The record held so far is ended first, or it would be lost.
    Finish();
    m_queue = other.m_queue;
    m_index = other.m_index;
    m_record = std::exchange(other.m_record, nullptr);
    m_takenOut = other.m_takenOut;
  }
  return *this;
}

void* PeekedMessage::TakePayload() {
  if (m_record == nullptr) return nullptr;
  return std::exchange(m_record->payload, nullptr);
}

void PeekedMessage::KeepForNextFrame() {
  QueuedMessage* const record = std::exchange(m_record, nullptr);
  // It joins the back, but its priority flag still puts it ahead of unflagged records.
  if (record != nullptr && m_takenOut) m_queue->Push(m_index, record);
}

void PeekedMessage::Finish() {
  QueuedMessage* const record = std::exchange(m_record, nullptr);
  if (record != nullptr) m_queue->EndPeeked(m_index, record, m_takenOut);
}

}  // namespace belumira
