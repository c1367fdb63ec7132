#pragma once
// What the "Text properties" page does with its controls and the ticker:
// text opacity and speed, direction, strict scrolling, "Loop last", font,
// text colour, and the test message.
//
// Threads: every operation runs on the settings window's thread, except the
// "Loop last" enable flag, which the plug-in object writes from its slots
// (the page reads it when it refreshes). Send and Clear go to the drawing
// thread through TickerRequests.
#include <atomic>
#include <cstdint>

#include "dialog/choosers.h"
#include "dialog/page_controls.h"
#include "dialog/ticker_requests.h"
#include "ticker/ticker.h"

namespace belumira {

// Set just before the page writes "Loop last" itself, so that the change
// notification of that write is ignored once. Process-wide, as the page's
// thread alone uses it.
extern std::uint8_t g_loopLastEcho;

class TextPropertiesLogic {
 public:
  static constexpr std::size_t kMaxFieldChars = 512;

  TextPropertiesLogic(Ticker& ticker, TickerRequests& requests) : m_ticker(ticker), m_requests(requests) {}

  // Set-active: refresh, then "Loop last" enabled as the flag says.
  void OnSetActive(PageControls& controls);
  void Refresh(PageControls& controls);
  void OnTrackbar(PageControls& controls, int id);
  void OnClick(PageControls& controls, Choosers& choosers, int id);
  void OnLoopLastChanged(PageControls& controls);

  void SetLoopLastEnabled(bool enabled) { m_loopLastEnabled = enabled ? 1 : 0; }
  bool LoopLastEnabled() const { return m_loopLastEnabled.load() != 0; }

 private:
  void OnFont(Choosers& choosers);

  Ticker& m_ticker;
  TickerRequests& m_requests;
  std::atomic<std::int32_t> m_loopLastEnabled{1};
};

}  // namespace belumira
