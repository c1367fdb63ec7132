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
#include "dialog/placement_sliders.h"
#include "ticker/ticker.h"

namespace belumira {

class TextLayoutLogic {
 public:
  static constexpr std::size_t kPathBufferChars = 516;

  explicit TextLayoutLogic(Ticker& ticker);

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
  const PlacementSliders m_placement;
  std::u16string m_imagePath;  // at most kPathBufferChars
};

}  // namespace belumira
