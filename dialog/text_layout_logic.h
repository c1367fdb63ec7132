#pragma once
// What the "Text layout" page does with its controls and the text box: size,
// padding, position, opacity, and a picture, a colour or nothing as the
// box's background.
//
// Threads: the settings window's thread only.
#include <cstdint>
#include <string>

#include "dialog/choosers.h"
#include "dialog/page_controls.h"
#include "dialog/page_process_values.h"
#include "ticker/ticker.h"

namespace belumira {

class TextLayoutLogic {
 public:
  static constexpr std::size_t kPathBufferChars = 516;
  static constexpr std::uint32_t kTransparent = 0x00FFFFFF;
  static constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;

  explicit TextLayoutLogic(Ticker& ticker) : m_ticker(ticker) {}

  void Refresh(PageControls& controls);
  void OnTrackbar(PageControls& controls, int id);
  void OnClick(PageControls& controls, Choosers& choosers, int id);

  const std::u16string& ImagePathBuffer() const { return m_imagePath; }

 private:
  void OnImageCheck(PageControls& controls);
  void OnColorCheck(PageControls& controls);
  void OnBrowse(PageControls& controls, Choosers& choosers);
  void OnPickColor(PageControls& controls, Choosers& choosers);

  Ticker& m_ticker;
  std::u16string m_imagePath;  // at most kPathBufferChars
};

}  // namespace belumira
