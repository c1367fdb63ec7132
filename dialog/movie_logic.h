#pragma once
// What the "Movie" page does with its controls and the movie layer: size,
// position, opacity, aspect and colour keying. Which window is shown is the
// sender program's business alone.
//
// Threads: the settings window's thread only. The frame's settings are
// atomics; the colour key goes through the frame's setters (its lock).
#include <cstdint>

#include "dialog/choosers.h"
#include "dialog/page_controls.h"
#include "dialog/page_process_values.h"
#include "dialog/placement_sliders.h"
#include "layers/dc_frame.h"

namespace belumira {

class MovieLogic {
 public:
  explicit MovieLogic(DCFrame& frame);

  void Refresh(PageControls& controls);
  void OnTrackbar(PageControls& controls, int id);
  void OnClick(PageControls& controls, Choosers& choosers, int id);

 private:
  DCFrame& m_frame;
  const PlacementSliders m_placement;
};

}  // namespace belumira
