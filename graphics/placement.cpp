/*
 * Turns placement fractions into sprite transforms: MatrixOn loads each atomic once and passes
 * plain values to PlacementMatrix, which works out scale and offset.
 */
#include "graphics/placement.h"

namespace belumira {

gfx::Matrix4 ScaleTranslate(float sx, float sy, float tx, float ty) {
  gfx::Matrix4 m = gfx::Matrix4::Identity();
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  m.m[3][0] = tx;
  m.m[3][1] = ty;
  return m;
}

gfx::Matrix4 PlacementMatrix(float tw, float th, float pw, float ph, AspectMode aspect, float width, float height,
                             float hpos, float vpos) {
  const float sx = tw / pw;
  const float sy = th / ph;
  if (aspect == AspectMode::Stretch) return ScaleTranslate(width * sx, height * sy, tw * hpos, th * vpos);
  // The smaller ratio makes the picture fit: 640x480 on 1920x1080 gives sx 3 and sy 2.25, so s is
  // 2.25 and, at full width, (1920 - 1440) * 0.5 = 240 pixels stay free on each side.
  const float s = sy > sx ? sx : sy;
  if (s == sx)
    return ScaleTranslate(width * s, height * s, tw * hpos, (th * height - s * ph * height) * 0.5f + th * vpos);
  return ScaleTranslate(width * s, height * s, (tw * width - s * pw * width) * 0.5f + tw * hpos, th * vpos);
}

gfx::Matrix4 Placement::MatrixOn(float tw, float th, float pw, float ph) const {
  const AspectMode aspect = Aspect.load() == 1 ? AspectMode::Keep : AspectMode::Stretch;
  return PlacementMatrix(tw, th, pw, ph, aspect, Width.load(), Height.load(), HPos.load(), VPos.load());
}

}  // namespace belumira
