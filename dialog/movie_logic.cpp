/*
 * Carries settings both ways between the frame and the page's controls, leaving placement to
 * m_placement and handling the colour key itself.
 */
#include "dialog/movie_logic.h"

#include "dialog/resource_ids.h"
#include "graphics/color.h"

namespace belumira {

namespace {
constexpr PlacementControls kPlacement = {IDC_MOVIE_WIDTH, IDC_MOVIE_HEIGHT, IDC_MOVIE_HPOS,
                                          IDC_MOVIE_VPOS,  IDC_MOVIE_ALPHA,  IDC_MOVIE_ASPECT};
}  // namespace

MovieLogic::MovieLogic(DCFrame& frame) : m_frame(frame), m_placement(frame, kPlacement, PositionRange::FromEdge) {}

void MovieLogic::Refresh(PageControls& controls) {
  m_placement.Refresh(controls);
  controls.SetCheck(IDC_MOVIE_COLORKEY, m_frame.ColorKeyEnabled.load() == 1);
  const Color key = m_frame.ColorKey();
  // The top byte is dropped here and put back as 0xFF when a key is picked: 0x123456 goes to the
  // frame as 0xFF123456.
  PageValues().g_movieSwatchColor = key.ToPacked() & 0xFFFFFF;
  controls.RepaintSwatch(IDC_MOVIE_SWATCH);
}

void MovieLogic::OnTrackbar(PageControls& controls, int id) { m_placement.OnTrackbar(controls, id); }

void MovieLogic::OnClick(PageControls& controls, Choosers& choosers, int id) {
  // True ends the click, so the switch sees only ids the placement sliders did not take.
  if (m_placement.OnClick(controls, id)) return;
  switch (id) {
    case IDC_MOVIE_COLORKEY:
      m_frame.SetColorKeyEnabled(controls.Checked(id) ? 1 : 0);
      break;
    case IDC_MOVIE_PICK_KEY: {
      const auto chosen = choosers.PickColor(id, 0x000000);
      // Without an answer the swatch and the frame's key stay as they were.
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
