#pragma once
// Test messages and clear requests from the Text properties page, handed to
// the drawing thread: the ticker measures a text with its font, a device
// object, so only the next DrawFrame may call AddMessage or ClearMessages.
//
// Threads: the settings window's thread calls Send and Clear; the drawing
// thread calls Take; the plug-in object's first start calls Open. One lock
// guards the list and the gate.
#include <atomic>
#include <cstddef>
#include <deque>
#include <string>

#include "base/thread_annotations.h"
#include "ticker/ticker.h"

namespace belumira {

class TickerRequests {
 public:
  // More than this many waiting requests drop the oldest: a user who
  // presses Send while the effect is stopped does not pile up texts.
  static constexpr std::size_t kMaxWaiting = 16;

  // Closed: Send and Clear are dropped until Open (the plug-in object's
  // requests before the effect's first start, when no frame would take them
  // and the ticker has no font to show them with).
  enum class Gate { kOpen, kClosed };
  explicit TickerRequests(Gate gate = Gate::kOpen) : m_open(gate == Gate::kOpen) {}

  void Send(const std::u16string& text) TS_EXCLUDES(m_lock);
  void Clear() TS_EXCLUDES(m_lock);
  void Open() TS_EXCLUDES(m_lock);
  // Drawing thread: every waiting request, in order. A text the ticker
  // refuses while its font is being made waits (with those after it) for the
  // next frame; one refused for any other reason is neither shown nor kept.
  void Take(Ticker& ticker) TS_EXCLUDES(m_lock);
  std::size_t Waiting() const TS_EXCLUDES(m_lock);
  // Drawing thread, without the lock: a request is waiting for Take (one
  // made meanwhile is seen by the next frame, as it would be by Take).
  bool AnyWaiting() const { return m_any.load(std::memory_order_acquire); }

 private:
  struct Request {
    bool clear = false;
    std::u16string text;
  };
  void Add(Request request) TS_EXCLUDES(m_lock);

  mutable Mutex m_lock;
  std::deque<Request> m_waiting TS_GUARDED_BY(m_lock);
  bool m_open TS_GUARDED_BY(m_lock);
  // !m_waiting.empty(), stored under m_lock after every change.
  std::atomic<bool> m_any{false};
};

}  // namespace belumira
