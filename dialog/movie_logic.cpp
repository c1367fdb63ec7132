#include "dialog/movie_logic.h"

#include <atomic>

#include "dialog/page_arithmetic.h"
#include "graphics/color.h"
#include "dialog/resource_ids.h"

namespace belumira {

namespace {
struct Slider {
  int id;
  std::atomic<float> Frame::*setting;
};
constexpr Slider kSliders[] = {
    {IDC_MOVIE_WIDTH, &Frame::Width}, {IDC_MOVIE_HEIGHT, &Frame::Height}, {IDC_MOVIE_HPOS, &Frame::HPos},
    {IDC_MOVIE_VPOS, &Frame::VPos},   {IDC_MOVIE_ALPHA, &Frame::Alpha},
};

void ShowSlider(PageControls& controls, Frame& frame, const Slider& slider) {
  controls.SetTrackbarRange(slider.id, 0, 100);
  controls.SetTrackbarPos(slider.id, PositionShown((frame.*slider.setting).load(), 100.0f));
}
}  // namespace

void MovieLogic::Refresh(PageControls& controls) {
  for (int i = 0; i < 4; ++i) ShowSlider(controls, m_frame, kSliders[i]);
  controls.SetCheck(IDC_MOVIE_ASPECT, m_frame.Aspect.load() == 1);
  ShowSlider(controls, m_frame, kSliders[4]);
  controls.SetCheck(IDC_MOVIE_COLORKEY, m_frame.ColorKeyEnabled.load() == 1);
  const Color key = m_frame.ColorKey();
  PageValues().g_movieSwatchColor = key.ToPacked() & 0xFFFFFF;
  controls.RepaintSwatch(IDC_MOVIE_SWATCH);
}

void MovieLogic::OnTrackbar(PageControls& controls, int id) {
  const std::int32_t position = controls.TrackbarPos(id);
  const float value = ValueWritten(position, 100.0f);
  for (const Slider& slider : kSliders) {
    if (slider.id != id) continue;
    (m_frame.*slider.setting).store(value);
    if (m_frame.Aspect.load() == 1 && (id == IDC_MOVIE_WIDTH || id == IDC_MOVIE_HEIGHT)) {
      const bool width = id == IDC_MOVIE_WIDTH;
      (width ? m_frame.Height : m_frame.Width).store(value);
      controls.SetTrackbarPos(width ? IDC_MOVIE_HEIGHT : IDC_MOVIE_WIDTH, position);
    }
    return;
  }
}

void MovieLogic::OnClick(PageControls& controls, Choosers& choosers, int id) {
  switch (id) {
    case IDC_MOVIE_ASPECT:
      m_frame.Aspect.store(controls.Checked(id) ? 1 : 0);
      break;
    case IDC_MOVIE_COLORKEY:
      m_frame.SetColorKeyEnabled(controls.Checked(id) ? 1 : 0);
      break;
    case IDC_MOVIE_PICK_KEY: {
      const auto chosen = choosers.PickColor(id, 0x000000);
      if (!chosen) return;
      PageValues().g_movieSwatchColor = *chosen & 0xFFFFFF;
      m_frame.SetColorKey(PageValues().g_movieSwatchColor | 0xFF000000u);
      // A new key needs a new copy keyed with it.
      if (m_frame.ColorKeyEnabled.load() == 1) m_frame.SetColorKeyEnabled(1);
      controls.RepaintSwatch(IDC_MOVIE_SWATCH);
      break;
    }
    default:
      break;
  }
}

}  // namespace belumira
