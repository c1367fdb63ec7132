#include "channel/message_queue.h"

#include <cstdlib>

namespace belumira {

namespace {
bool SameText(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

bool CarriesText(const QueuedMessage& record) {
  return (record.kind == kKindShowText || record.kind == kKindDeleteText) && record.payload != nullptr;
}
}  // namespace

MessageQueue::MessageQueue(GlobalMemory& pictureMemory) : m_pictureMemory(pictureMemory) {}

MessageQueue::~MessageQueue() {
  for (int q = 0; q < kQueueCount; ++q) Clear(q);
}

void MessageQueue::Release(int queue, QueuedMessage* record) const {
  if (record == nullptr) return;
  if (queue == PictureQueue) {
    ReleasePictureBlock(m_pictureMemory, static_cast<PictureBlock*>(record->payload));
  } else {
    std::free(record->payload);
  }
  delete record;
}

void MessageQueue::Push(int queue, QueuedMessage* record) {
  if (record == nullptr) return;
  if (!Valid(queue)) {
    Release(queue, record);
    return;
  }
  try {
    std::lock_guard<std::mutex> guard(m_queues[queue].lock);
    m_queues[queue].records.push_back(record);
  } catch (...) {
    Release(queue, record);
    throw;
  }
}

bool MessageQueue::Peek(int queue, QueuedMessage*& record) {
  if (record != nullptr || !Valid(queue)) return false;
  Queue& q = m_queues[queue];
  std::lock_guard<std::mutex> guard(q.lock);
  for (auto it = q.records.begin(); it != q.records.end(); ++it) {
    if ((*it)->priority != 0) {
      record = *it;
      q.records.erase(it);
      return true;
    }
  }
  if (q.records.empty()) return false;
  record = q.records.front();
  return true;
}

void MessageQueue::PopFront(int queue) {
  if (!Valid(queue)) return;
  std::lock_guard<std::mutex> guard(m_queues[queue].lock);
  auto& records = m_queues[queue].records;
  if (records.empty()) return;
  QueuedMessage* front = records.front();
  records.pop_front();
  if (queue == PictureQueue) front->payload = nullptr;  // the block went to the image frame
  Release(queue, front);
}

void MessageQueue::Clear(int queue) {
  if (!Valid(queue)) return;
  std::lock_guard<std::mutex> guard(m_queues[queue].lock);
  for (QueuedMessage* record : m_queues[queue].records) Release(queue, record);
  m_queues[queue].records.clear();
}

void MessageQueue::RemoveText(const char16_t* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> guard(m_queues[TextQueue].lock);
  auto& records = m_queues[TextQueue].records;
  for (auto it = records.begin(); it != records.end();) {
    if (CarriesText(**it) && SameText(static_cast<const char16_t*>((*it)->payload), text)) {
      Release(TextQueue, *it);
      it = records.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t MessageQueue::Count(int queue) {
  if (!Valid(queue)) return 0;
  std::lock_guard<std::mutex> guard(m_queues[queue].lock);
  return m_queues[queue].records.size();
}

}  // namespace belumira
