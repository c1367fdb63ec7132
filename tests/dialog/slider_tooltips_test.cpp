// What the sliders say: the value in force and its unit.
#include "dialog/slider_tooltips.h"

#include <gtest/gtest.h>

#include "dialog/fake_page_controls.h"
#include "dialog/resource_ids.h"

using namespace belumira;

namespace {

// ADD_FAILURE records the miss but doesn't leave the function, so a reference must still be
// returned; the static tip outlives the call.
const SliderTip& Tip(int templateId, int id) {
  for (const SliderTip& tip : SlidersOf(templateId))
    if (tip.id == id) return tip;
  ADD_FAILURE() << "no slider " << id << " on " << templateId;
  static const SliderTip none{0, u"", SliderUnit::kPercent};
  return none;
}

TEST(SliderTooltips, EachSaysItsValueWithItsUnit) {
  struct Case {
    int templateId, id;
    std::int32_t position;
    std::u16string said;
  };
  // The position is said as the slider holds it, sign included. The note in brackets depends on
  // the page: the text box counts from its centre, -50 to 50, the image and the camera from their
  // corner, 0 to 100.
  const Case cases[] = {
      {IDD_TEXT_PROPERTIES, IDC_TEXT_SPEED, 37, u"Text speed: 37 pixels a second"},
      {IDD_TEXT_PROPERTIES, IDC_TEXT_ALPHA, 80, u"Alpha blend: 80 %"},
      {IDD_TEXT_LAYOUT, IDC_BOX_HPOS, -20, u"Horizontal position: -20 % (where the box's centre is, -50 to 50)"},
      {IDD_TEXT_LAYOUT, IDC_BOX_PADDING, 5, u"Padding: 5 %"},
      {IDD_IMAGE, IDC_IMAGE_HPOS, 20, u"Horizontal position: 20 % (where the top-left corner is, 0 to 100)"},
      {IDD_CAMERA, IDC_CAMERA_VPOS, 0, u"Vertical position: 0 % (where the top-left corner is, 0 to 100)"},
      {IDD_MOVIE, IDC_MOVIE_WIDTH, 100, u"Width: 100 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(SliderTooltip(Tip(c.templateId, c.id), c.position), c.said) << c.id;
}

// Every slider of every page has one; the Template page has none.
TEST(SliderTooltips, EveryPagesSlidersShowTheirPositionNow) {
  const std::pair<int, std::size_t> pages[] = {{IDD_TEXT_PROPERTIES, 2}, {IDD_TEXT_LAYOUT, 6}, {IDD_IMAGE, 5},
                                               {IDD_CAMERA, 5},          {IDD_MOVIE, 5},       {IDD_TEMPLATE, 0}};
  // The size check is needed beside the text check: with no tooltips at all the last loop would
  // pass without comparing anything.
  for (const auto& [templateId, count] : pages) {
    dialogtest::FakeControls controls;
    // The positions go in first, because ShowSliderTooltips is given just the controls and the
    // page; 42 lies within both position ranges.
    for (const SliderTip& tip : SlidersOf(templateId)) controls.SetTrackbarPos(tip.id, 42);
    ShowSliderTooltips(controls, templateId);
    EXPECT_EQ(controls.tooltips.size(), count) << templateId;
    for (const auto& [id, text] : controls.tooltips) EXPECT_NE(text.find(u": 42"), std::u16string::npos) << id;
  }
}

}  // namespace
