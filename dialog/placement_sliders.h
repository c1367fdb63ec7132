#pragma once
// The sliders and the "Maintain aspect" box that set a Placement, alike on
// every page that places something: each slider shows its setting x 100 and
// writes position / 100; while Aspect is 1, Width and Height move together.
//
// Threads: the settings window's thread only; the settings are atomics.
#include "dialog/page_controls.h"
#include "graphics/placement.h"

namespace belumira {

// The position sliders' range: the layers' run from the output's edge (0 to
// 100), the text box's are centred on it (-50 to 50).
enum class PositionRange { FromEdge, CentredOnEdge };

// A page's control ids for the placement.
struct PlacementControls {
  int width, height, hpos, vpos, alpha, aspect;
};

class PlacementSliders {
 public:
  PlacementSliders(Placement& placement, const PlacementControls& ids, PositionRange range)
      : m_placement(placement), m_ids(ids), m_range(range) {}

  // Each slider's range and position, and the aspect box.
  void Refresh(PageControls& controls) const;
  // A moved slider: its value written. False when `id` is none of these.
  bool OnTrackbar(PageControls& controls, int id) const;
  // The aspect box clicked. False when `id` is another control.
  bool OnClick(const PageControls& controls, int id) const;

 private:
  Placement& m_placement;
  const PlacementControls m_ids;
  const PositionRange m_range;
};

}  // namespace belumira
