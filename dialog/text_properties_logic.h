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
#include <string>

#include "dialog/choosers.h"
#include "dialog/page_controls.h"
#include "dialog/page_process_values.h"
#include "dialog/ticker_requests.h"
#include "ticker/ticker.h"

namespace belumira {

// What the "Loop last" field says when the pointer rests on it.
std::u16string LoopLastTooltip(bool enabled);

class TextPropertiesLogic {
 public:
  static constexpr std::size_t kMaxFieldChars = 512;

  TextPropertiesLogic(Ticker& ticker, TickerRequests& requests) : m_ticker(ticker), m_requests(requests) {}

  // Set-active: refresh, then "Loop last" enabled as the flag says.
  void OnSetActive(PageControls& controls);
  void Refresh(PageControls& controls);
  void OnTrackbar(PageControls& controls, int id);
  void OnClick(PageControls& controls, Choosers& choosers, int id);
  // While the user types: a complete count in 0..20 is taken at once, the
  // text is left as typed.
  void OnLoopLastChanged(PageControls& controls);
  // Focus gone or Enter: the count clamped to 0..20 (an empty field is 0,
  // one without a number keeps the count in force), shown and selected.
  void OnLoopLastCommitted(PageControls& controls);

  void SetLoopLastEnabled(bool enabled) { m_loopLastEnabled = enabled ? 1 : 0; }
  bool LoopLastEnabled() const { return m_loopLastEnabled.load() != 0; }

 private:
  void OnFont(Choosers& choosers);
  // BackMessages as the field shows it: written back if it was outside 0..20.
  void ShowLoopLast(PageControls& controls, std::int32_t count);

  Ticker& m_ticker;
  TickerRequests& m_requests;
  std::atomic<std::int32_t> m_loopLastEnabled{1};
};

}  // namespace belumira
