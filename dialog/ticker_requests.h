#pragma once
// Test messages and clear requests from the Text properties page, handed to
// the drawing thread: the ticker measures a text with its font, a device
// object, so only the next DrawFrame may call AddMessage or ClearMessages.
//
// Threads: the settings window's thread calls Send and Clear; the drawing
// thread calls Take. One lock guards the list.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "ticker/ticker.h"

namespace belumira {

class TickerRequests {
 public:
  // More than this many waiting requests drop the oldest: a user who
  // presses Send while the effect is stopped does not pile up texts.
  static constexpr std::size_t kMaxWaiting = 16;

  void Send(const std::u16string& text);
  void Clear();
  // Drawing thread: every waiting request, in order. A text the ticker
  // refuses at that moment is neither shown nor kept.
  void Take(Ticker& ticker);
  std::size_t Waiting() const;

 private:
  struct Request {
    bool clear = false;
    std::u16string text;
  };
  void Add(Request request);

  mutable std::mutex m_lock;
  std::deque<Request> m_waiting;
};

}  // namespace belumira
