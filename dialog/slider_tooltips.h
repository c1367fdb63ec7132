#pragma once
// What a page's slider says when the pointer rests on it and while it is
// dragged: the value in force with its unit. The Text layout page's
// positions are the box's centre (-50..50); the layers' pages place their
// top-left corner (0..100).
//
// Threads: the settings window's thread.
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/page_controls.h"

namespace belumira {

enum class SliderUnit {
  kPercent,          // sizes, padding, opacity
  kPixelsPerSecond,  // the text's speed
  kCentre,           // the text box's position of its centre
  kCorner,           // a layer's position of its top-left corner
};

struct SliderTip {
  int id;
  const char16_t* name;  // as its label says
  SliderUnit unit;
};

// The sliders of the page made from dialog template templateId; none for
// a page without sliders.
const std::vector<SliderTip>& SlidersOf(int templateId);
std::u16string SliderTooltip(const SliderTip& tip, std::int32_t position);
// Every slider of the page: its tooltip from its position now.
void ShowSliderTooltips(PageControls& controls, int templateId);

}  // namespace belumira
