#pragma once
// How the ticker's messages move through the box: where a new one starts, how
// far one moves in a frame, whether it still blocks the entry edge, and when
// it has left. One class keyed by direction; all coordinates are pixels of
// the box texture.
#include <cstdint>

#include "graphics/graphics_device.h"

namespace belumira {

// 0 left to right, 1 right to left, 2 down to up, 3 up to down.
enum TextDirectionCode : std::int32_t {
  kTextLeftToRight = 0,
  kTextRightToLeft = 1,
  kTextDownToUp = 2,
  kTextUpToDown = 3,
};

struct TickerItem;

class TextMotion {
 public:
  // Gap in pixels a horizontal message keeps from the one before it.
  static constexpr float EntryGap = 40.0f;

  // code must be 0..3; area is the box texture (0, 0, target width, height).
  TextMotion(TextDirectionCode code, gfx::Rect area);

  // Moves the item along the axis by direction x speed x seconds.
  void Advance(float seconds, TickerItem& item) const;
  // The item lies entirely beyond the exit edge.
  bool HasLeft(float x, float width, float y, float height) const;
  // The item is still too close to the entry edge for another to enter.
  bool BlocksEntry(float x, float width, float y, float height) const;
  // Puts a new item just outside the entry edge (the other axis untouched).
  void PlaceAtEntry(gfx::Matrix4& transform, std::int32_t width, std::int32_t height) const;

  TextDirectionCode Code() const { return m_code; }

  float speed = 20.0f;  // pixels per second
  gfx::Vector3 direction;
  gfx::Rect area;

 private:
  TextDirectionCode m_code;
};

}  // namespace belumira
