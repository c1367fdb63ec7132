/*
 * Moves text settings between the page and the ticker: Refresh fills the controls, and the
 * handlers write changes back, except that messages and clears are queued in m_requests. The "Loop
 * last" field needs the most care, because setting its text can itself raise a change event.
 * ShowLoopLast and OnLoopLastChanged share g_loopLastEcho so that such an echo is not taken for
 * typing.
 */
#include "dialog/text_properties_logic.h"

#include "dialog/page_arithmetic.h"
#include "dialog/resource_ids.h"

namespace belumira {

std::u16string LoopLastTooltip(bool enabled) {
  if (enabled) return u"How many past messages come round again: 0 to 20";
  return u"Fixed once the effect has started: the count of looped messages can change again after the plug-in is "
         u"loaded anew";
}

void TextPropertiesLogic::OnSetActive(PageControls& controls) {
  Refresh(controls);
  // Read once, so the field's state and its tooltip agree even if the plug-in object changes the
  // flag in between.
  const bool enabled = LoopLastEnabled();
  controls.Enable(IDC_TEXT_LOOP_LAST, enabled);
  controls.SetTooltip(IDC_TEXT_LOOP_LAST, LoopLastTooltip(enabled));
}

void TextPropertiesLogic::Refresh(PageControls& controls) {
  controls.SetTrackbarRange(IDC_TEXT_SPEED, 0, 100);
  controls.SetTrackbarPos(IDC_TEXT_SPEED, PositionShown(m_ticker.TextSpeed, 1.0f));
  controls.SetTrackbarRange(IDC_TEXT_ALPHA, 0, 100);
  controls.SetTrackbarPos(IDC_TEXT_ALPHA, PositionShown(m_ticker.TextAlpha, 100.0f));
  // A count from a template outside 0..20 is brought to the nearest one.
  const std::int32_t count = m_ticker.BackMessages;
  // With the limit of 20, -3 becomes 0, 35 becomes 20 and 7 stays. ShowLoopLast also stores the
  // result, so a refresh can change the ticker.
  ShowLoopLast(controls, count < 0 ? 0 : (count > kMaxLoopLast ? kMaxLoopLast : count));
  controls.SetCheck(IDC_TEXT_VERTICAL, m_ticker.VerticalScroll != 0);
  const std::int32_t direction = m_ticker.TextDirection;
  // Reverse means one direction on each axis; any other direction leaves the box unchecked.
  controls.SetCheck(IDC_TEXT_REVERSE, direction == kTextLeftToRight || direction == kTextUpToDown);
  controls.SetCheck(IDC_TEXT_STRICT, m_ticker.StrictScroll != 0);
}

void TextPropertiesLogic::OnTrackbar(PageControls& controls, int id) {
  const std::int32_t position = controls.TrackbarPos(id);
  if (id == IDC_TEXT_SPEED) {
    m_ticker.SetSpeed(static_cast<float>(position));
  } else if (id == IDC_TEXT_ALPHA) {
    m_ticker.TextAlpha = ValueWritten(position, 100.0f);
  }
}

void TextPropertiesLogic::OnClick(PageControls& controls, Choosers& choosers, int id) {
  switch (id) {
    case IDC_TEXT_FONT:
      OnFont(choosers);
      break;
    case IDC_TEXT_COLOR:
      // Only the 24 colour bits are passed on; the text's opacity is kept apart in TextAlpha.
      if (const auto colour = choosers.PickColor(id, 0x000000)) m_ticker.SetTextColor(*colour & 0xFFFFFF);
      break;
    case IDC_TEXT_SEND:
      m_requests.Send(controls.Text(IDC_TEXT_MESSAGE, kMaxFieldChars));
      break;
    case IDC_TEXT_CLEAR:
      m_requests.Clear();
      break;
    case IDC_TEXT_REVERSE:
      // Flips the direction in force without reading the check mark, so it relies on Refresh
      // having shown the ticker's state.
      m_ticker.ToggleReverse();
      break;
    case IDC_TEXT_STRICT:
      m_ticker.StrictScroll = controls.Checked(id) ? 1 : 0;
      break;
    case IDC_TEXT_VERTICAL:
      m_ticker.SetVerticalScroll(controls.Checked(id) ? 1 : 0);
      break;
    default:
      break;
  }
}

void TextPropertiesLogic::OnFont(Choosers& choosers) {
  FontChoice initial;
  initial.face = m_ticker.GetFontName();
  initial.height = m_ticker.FontPixelHeight();
  initial.bold = m_ticker.FontBold != 0;
  initial.italic = m_ticker.FontItalic != 0;
  const auto chosen = choosers.PickFont(IDC_TEXT_FONT, initial);
  if (!chosen) return;
  // The dialog starts from a height in pixels but answers in tenths of a point; the integer
  // division drops the fraction, so 125 gives 12.
  m_ticker.SetFont(chosen->face.c_str(), chosen->pointTenths / 10, chosen->bold ? 1 : 0, chosen->italic ? 1 : 0);
}

void TextPropertiesLogic::OnLoopLastChanged(PageControls& controls) {
  if (PageValues().g_loopLastEcho != 0) {
    PageValues().g_loopLastEcho = 0;
    return;
  }
  // Typing 12 stores 1 first and then 12. Text that yields no count leaves the stored one alone.
  const auto count = CompleteNumber(controls.Text(IDC_TEXT_LOOP_LAST, kMaxFieldChars), 0, kMaxLoopLast);
  if (count) m_ticker.BackMessages = *count;
}

void TextPropertiesLogic::OnLoopLastCommitted(PageControls& controls) {
  const std::u16string text = controls.Text(IDC_TEXT_LOOP_LAST, kMaxFieldChars);
  // Starts from the count in force, which is what a text without a number falls back to. If 5 is
  // stored and 99 was typed, the change handler kept 5 and this commit makes it 20.
  std::int32_t count = m_ticker.BackMessages;
  if (text.empty()) {
    count = 0;
  } else if (const auto typed = ClampedNumber(text, 0, kMaxLoopLast)) {
    count = *typed;
  }
  ShowLoopLast(controls, count);
  controls.SelectAll(IDC_TEXT_LOOP_LAST);
}

void TextPropertiesLogic::ShowLoopLast(PageControls& controls, std::int32_t count) {
  m_ticker.BackMessages = count;
  // Must be set before SetText, because the notification can arrive inside that call.
  PageValues().g_loopLastEcho = 1;
  controls.SetText(IDC_TEXT_LOOP_LAST, DecimalText(count));
  // A control that sends no change notification for an unchanged text
  // leaves the mark set: it is ours to clear.
  PageValues().g_loopLastEcho = 0;
}

}  // namespace belumira
