#include "dialog/ticker_requests.h"

#include <utility>

namespace belumira {

void TickerRequests::Send(const std::u16string& text) {
  if (!text.empty()) Add({false, text});
}

void TickerRequests::Clear() { Add({true, {}}); }

void TickerRequests::Add(Request request) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_waiting.size() >= kMaxWaiting) m_waiting.pop_front();
  m_waiting.push_back(std::move(request));
}

void TickerRequests::Take(Ticker& ticker) {
  // Called every frame and nearly always empty: a std::deque allocates even
  // when empty, so none is made then.
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_waiting.empty()) return;
  std::deque<Request> taken;
  taken.swap(m_waiting);
  guard.unlock();
  // The ticker's own lock is taken by each call, never under ours.
  for (const Request& request : taken) {
    if (request.clear) {
      ticker.ClearMessages();
    } else {
      ticker.AddMessage(request.text.c_str());
    }
  }
}

std::size_t TickerRequests::Waiting() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_waiting.size();
}

}  // namespace belumira
