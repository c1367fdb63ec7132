#pragma once
// Where a picture goes on the output: the one placement rule of the layer
// frames and the text box. The settings give the area as fractions of the
// target (Width, Height from HPos, VPos); the picture fills it, or, keeping
// its aspect ratio, is scaled by the smaller of the target's two ratios and
// centred across the other axis.
#include <atomic>
#include <cstdint>

#include "graphics/graphics_values.h"

namespace belumira {

enum class AspectMode { Stretch, Keep };

// A sprite transform of scale (sx, sy) and translation (tx, ty).
gfx::Matrix4 ScaleTranslate(float sx, float sy, float tx, float ty);

// The sprite transform that places a pw x ph picture on a tw x th target.
gfx::Matrix4 PlacementMatrix(float tw, float th, float pw, float ph, AspectMode aspect, float width, float height,
                             float hpos, float vpos);

// A layer's or the text box's place on the output and its opacity, as
// fractions of the output. Written by the settings pages and template loads
// on their thread, read by the drawing thread every frame: atomics, so
// neither side sees a torn value.
struct Placement {
  std::atomic<std::int32_t> Aspect{0};  // 1 = keep the picture's aspect ratio
  std::atomic<float> Width{1.0f};
  std::atomic<float> Height{1.0f};
  std::atomic<float> HPos{0.0f};
  std::atomic<float> VPos{0.0f};
  std::atomic<float> Alpha{1.0f};

  // PlacementMatrix from one read of each setting, so a change from the
  // settings thread cannot mix two placements in one transform.
  gfx::Matrix4 MatrixOn(float tw, float th, float pw, float ph) const;
};

}  // namespace belumira
