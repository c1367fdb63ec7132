#pragma once
// Where a picture goes on the output: the one placement rule of the layer
// frames and the text box. The settings give the area as fractions of the
// target (Width, Height from HPos, VPos); the picture fills it, or, keeping
// its aspect ratio, is scaled by the smaller of the target's two ratios and
// centred across the other axis.
#include "graphics/graphics_values.h"

namespace belumira {

enum class AspectMode { Stretch, Keep };

// A sprite transform of scale (sx, sy) and translation (tx, ty).
gfx::Matrix4 ScaleTranslate(float sx, float sy, float tx, float ty);

// The sprite transform that places a pw x ph picture on a tw x th target.
gfx::Matrix4 PlacementMatrix(float tw, float th, float pw, float ph, AspectMode aspect, float width, float height,
                             float hpos, float vpos);

}  // namespace belumira
