/*
 * Carries a placement between its atomics and the page's controls. Refresh copies the settings to
 * the sliders and the aspect box; OnTrackbar and OnClick copy a user's change back, and answer
 * false for a foreign id so that the caller can try its other controls.
 */
#include "dialog/placement_sliders.h"

#include <atomic>
#include <cstdint>

#include "dialog/page_arithmetic.h"

namespace belumira {

namespace {
constexpr float kScale = 100.0f;

struct Slider {
  int id;
  // A reference, as an atomic cannot be copied.
  std::atomic<float>& setting;
  std::int32_t min, max;
};
}  // namespace

void PlacementSliders::Refresh(PageControls& controls) const {
  const std::int32_t low = m_range == PositionRange::FromEdge ? 0 : -50;
  const Slider sliders[] = {
      {m_ids.width, m_placement.Width, 0, 100},       {m_ids.height, m_placement.Height, 0, 100},
      {m_ids.hpos, m_placement.HPos, low, low + 100}, {m_ids.vpos, m_placement.VPos, low, low + 100},
      {m_ids.alpha, m_placement.Alpha, 0, 100},
  };
  for (const Slider& slider : sliders) {
    // The range goes first, because a trackbar clamps a position to the range it has.
    controls.SetTrackbarRange(slider.id, slider.min, slider.max);
    controls.SetTrackbarPos(slider.id, PositionShown(slider.setting.load(), kScale));
  }
  controls.SetCheck(m_ids.aspect, m_placement.Aspect.load() == 1);
}

bool PlacementSliders::OnTrackbar(PageControls& controls, int id) const {
  std::atomic<float>* setting = id == m_ids.width    ? &m_placement.Width
                                : id == m_ids.height ? &m_placement.Height
                                : id == m_ids.hpos   ? &m_placement.HPos
                                : id == m_ids.vpos   ? &m_placement.VPos
                                : id == m_ids.alpha  ? &m_placement.Alpha
                                                     : nullptr;
  if (setting == nullptr) return false;
  const std::int32_t position = controls.TrackbarPos(id);
  const float value = ValueWritten(position, kScale);
  setting->store(value);
  // With the aspect kept, Width moved to 40 stores its value in Height too and moves that slider
  // to 40.
  if (m_placement.Aspect.load() == 1 && (id == m_ids.width || id == m_ids.height)) {
    const bool width = id == m_ids.width;
    (width ? m_placement.Height : m_placement.Width).store(value);
    controls.SetTrackbarPos(width ? m_ids.height : m_ids.width, position);
  }
  return true;
}

bool PlacementSliders::OnClick(const PageControls& controls, int id) const {
  if (id != m_ids.aspect) return false;
  // Only the flag changes here; Width and Height keep their values until one of their sliders
  // moves.
  m_placement.Aspect.store(controls.Checked(id) ? 1 : 0);
  return true;
}

}  // namespace belumira
