/*
 * Carries a message across a rectangle in one of four directions. The constructor turns the
 * direction code into a unit vector, PlaceAtEntry puts a message just outside its entry edge, and
 * Advance shifts it by elapsed time. BlocksEntry and HasLeft then test its extent against the
 * entry and exit edges. Positions live in the caller's matrices, not here.
 */
#include "ticker/text_motion.h"

#include "ticker/ticker_item.h"

namespace belumira {

namespace {
// Screen y grows downwards, so upward motion is negative.
gfx::Vector3 DirectionOf(TextDirectionCode code) {
  switch (code) {
    case kTextLeftToRight:
      return {1.0f, 0.0f, 0.0f};
    case kTextRightToLeft:
      return {-1.0f, 0.0f, 0.0f};
    case kTextDownToUp:
      return {0.0f, -1.0f, 0.0f};
    case kTextUpToDown:
      return {0.0f, 1.0f, 0.0f};
  }
  return {};
}

bool Horizontal(TextDirectionCode code) { return code == kTextLeftToRight || code == kTextRightToLeft; }
}  // namespace

TextMotion::TextMotion(TextDirectionCode code, gfx::Rect area_)
    : direction(DirectionOf(code)), area(area_), m_code(code) {}

void TextMotion::Advance(float seconds, TickerItem& item) const {
  if (Horizontal(m_code)) {
    // With speed 100, a right-to-left step of 0.02 seconds lowers x by 2.
    item.transform.m[3][0] = item.transform.m[3][0] + direction.x * speed * seconds;
  } else {
    item.transform.m[3][1] = item.transform.m[3][1] + direction.y * speed * seconds;
  }
}

// The tests are strict: moving left with L = 0 and width 200, x = -200 still counts as inside.
bool TextMotion::HasLeft(float x, float width, float y, float height) const {
  const float L = static_cast<float>(area.left), T = static_cast<float>(area.top);
  const float R = static_cast<float>(area.right), B = static_cast<float>(area.bottom);
  switch (m_code) {
    case kTextLeftToRight:
      return x > R;
    case kTextRightToLeft:
      return x + width < L;
    case kTextDownToUp:
      return y + height < T;
    case kTextUpToDown:
      return y > B;
  }
  return false;
}

bool TextMotion::BlocksEntry(float x, float width, float y, float height) const {
  const float L = static_cast<float>(area.left), T = static_cast<float>(area.top);
  const float R = static_cast<float>(area.right), B = static_cast<float>(area.bottom);
  switch (m_code) {
    case kTextLeftToRight:
      // With L = 0 and EntryGap 20, x = 19 blocks and x = 20 does not. The vertical cases apply no
      // gap.
      return x - EntryGap < L;
    case kTextRightToLeft:
      return x + width + EntryGap > R - L;
    case kTextDownToUp:
      return y + height > B;
    case kTextUpToDown:
      return y < T;
  }
  return false;
}

// Sets only the coordinate along the motion; the other one stays as the caller left it.
void TextMotion::PlaceAtEntry(gfx::Matrix4& transform, std::int32_t width, std::int32_t height) const {
  switch (m_code) {
    case kTextLeftToRight:
      transform.m[3][0] = static_cast<float>(area.left - width);
      break;
    case kTextRightToLeft:
      transform.m[3][0] = static_cast<float>(area.right);
      break;
    case kTextDownToUp:
      transform.m[3][1] = static_cast<float>(area.bottom);
      break;
    case kTextUpToDown:
      transform.m[3][1] = static_cast<float>(area.top - height);
      break;
  }
}

}  // namespace belumira
