/*
 * Builds slider tooltips from a label, the current position and a unit. A fixed table maps a
 * dialog template to its sliders; SlidersOf looks a page up there, SliderTooltip words one slider,
 * and ShowSliderTooltips joins the two for a whole page. Only the table is kept between calls, so
 * a moved slider needs its text built and set again.
 */
#include "dialog/slider_tooltips.h"

#include <map>

#include "dialog/page_arithmetic.h"
#include "dialog/resource_ids.h"

namespace belumira {

namespace {
using Unit = SliderUnit;

// Keyed by template first because control ids repeat between pages: 1005 is the padding slider on
// one page and the text speed on another. Built on the first call and kept, so references into it
// stay valid.
const std::map<int, std::vector<SliderTip>>& Table() {
  static const std::map<int, std::vector<SliderTip>> table = {
      {IDD_TEXT_PROPERTIES,
       {{IDC_TEXT_ALPHA, u"Alpha blend", Unit::kPercent}, {IDC_TEXT_SPEED, u"Text speed", Unit::kPixelsPerSecond}}},
      {IDD_TEXT_LAYOUT,
       {{IDC_BOX_WIDTH, u"Width", Unit::kPercent},
        {IDC_BOX_HEIGHT, u"Height", Unit::kPercent},
        {IDC_BOX_PADDING, u"Padding", Unit::kPercent},
        {IDC_BOX_HPOS, u"Horizontal position", Unit::kCentre},
        {IDC_BOX_VPOS, u"Vertical position", Unit::kCentre},
        {IDC_BOX_ALPHA, u"Alpha blend", Unit::kPercent}}},
      {IDD_IMAGE,
       {{IDC_IMAGE_WIDTH, u"Width", Unit::kPercent},
        {IDC_IMAGE_HEIGHT, u"Height", Unit::kPercent},
        {IDC_IMAGE_HPOS, u"Horizontal position", Unit::kCorner},
        {IDC_IMAGE_VPOS, u"Vertical position", Unit::kCorner},
        {IDC_IMAGE_ALPHA, u"Alpha blend", Unit::kPercent}}},
      {IDD_CAMERA,
       {{IDC_CAMERA_WIDTH, u"Width", Unit::kPercent},
        {IDC_CAMERA_HEIGHT, u"Height", Unit::kPercent},
        {IDC_CAMERA_HPOS, u"Horizontal position", Unit::kCorner},
        {IDC_CAMERA_VPOS, u"Vertical position", Unit::kCorner},
        {IDC_CAMERA_ALPHA, u"Alpha blend", Unit::kPercent}}},
      {IDD_MOVIE,
       {{IDC_MOVIE_WIDTH, u"Width", Unit::kPercent},
        {IDC_MOVIE_HEIGHT, u"Height", Unit::kPercent},
        {IDC_MOVIE_HPOS, u"Horizontal position", Unit::kCorner},
        {IDC_MOVIE_VPOS, u"Vertical position", Unit::kCorner},
        {IDC_MOVIE_ALPHA, u"Alpha blend", Unit::kPercent}}},
  };
  return table;
}
}  // namespace

const std::vector<SliderTip>& SlidersOf(int templateId) {
  // Static because a reference to it is returned. A template absent from the table, such as
  // IDD_TEMPLATE, gets this empty list, and loops over it do nothing.
  static const std::vector<SliderTip> none;
  const auto found = Table().find(templateId);
  return found != Table().end() ? found->second : none;
}

std::u16string SliderTooltip(const SliderTip& tip, std::int32_t position) {
  std::u16string text = std::u16string(tip.name) + u": " + DecimalText(position);
  switch (tip.unit) {
    case Unit::kPercent:
      return text + u" %";
    case Unit::kPixelsPerSecond:
      return text + u" pixels a second";
    case Unit::kCentre:
      return text + u" % (where the box's centre is, -50 to 50)";
    case Unit::kCorner:
      return text + u" % (where the top-left corner is, 0 to 100)";
  }
  // Reached only with a value outside the enumerators; the text then has no unit.
  return text;
}

void ShowSliderTooltips(PageControls& controls, int templateId) {
  // Positions are read back from the controls, so set the trackbars before calling this.
  for (const SliderTip& tip : SlidersOf(templateId))
    controls.SetTooltip(tip.id, SliderTooltip(tip, controls.TrackbarPos(tip.id)));
}

}  // namespace belumira
