#include "dialog/ticker_requests.h"

#include <utility>

namespace belumira {

void TickerRequests::Send(const std::u16string& text) {
  if (!text.empty()) Add({false, text});
}

void TickerRequests::Clear() { Add({true, {}}); }

void TickerRequests::Open() {
  MutexLock guard(m_lock);
  m_open = true;
}

void TickerRequests::Add(Request request) {
  MutexLock guard(m_lock);
  if (!m_open) return;
  if (m_waiting.size() >= kMaxWaiting) m_waiting.pop_front();
  m_waiting.push_back(std::move(request));
  m_any.store(true, std::memory_order_release);
}

void TickerRequests::Take(Ticker& ticker) {
  // Called every frame and nearly always empty: a std::deque allocates even
  // when empty, so none is made then.
  MutexLock guard(m_lock);
  if (m_waiting.empty()) return;
  std::deque<Request> taken;
  taken.swap(m_waiting);
  m_any.store(false, std::memory_order_release);
  guard.Unlock();
  // The ticker's own lock is taken by each call, never under ours.
  for (auto request = taken.begin(); request != taken.end(); ++request) {
    if (request->clear) {
      ticker.ClearMessages();
    } else if (!ticker.AddMessage(request->text.c_str()) && !ticker.FontReady()) {
      // The font chosen just before is made at this frame's end: this text
      // and the later requests wait for it, ahead of any sent since.
      guard.Lock();
      m_waiting.insert(m_waiting.begin(), std::make_move_iterator(request), std::make_move_iterator(taken.end()));
      while (m_waiting.size() > kMaxWaiting) m_waiting.pop_front();
      m_any.store(true, std::memory_order_release);
      return;
    }
  }
}

std::size_t TickerRequests::Waiting() const {
  MutexLock guard(m_lock);
  return m_waiting.size();
}

}  // namespace belumira
