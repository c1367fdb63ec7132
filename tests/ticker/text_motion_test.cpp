#include "ticker/text_motion.h"

#include <gtest/gtest.h>

#include "ticker/ticker_item.h"

using namespace belumira;

namespace {

const gfx::Rect kArea{0, 0, 800, 600};

TickerItem PlacedItem(const TextMotion& motion, std::int32_t width, std::int32_t height) {
  TickerItem item;
  item.width = width;
  item.height = height;
  motion.PlaceAtEntry(item.transform, width, height);
  return item;
}

bool Blocks(const TextMotion& m, const TickerItem& i) {
  return m.BlocksEntry(i.X(), static_cast<float>(i.width), i.Y(), static_cast<float>(i.height));
}
bool Left(const TextMotion& m, const TickerItem& i) {
  return m.HasLeft(i.X(), static_cast<float>(i.width), i.Y(), static_cast<float>(i.height));
}

struct Timing {
  TextDirectionCode code;
  float entryX, entryY;        // where PlaceAtEntry puts a 300 x 30 message
  float stillBlocking, freed;  // seconds at 100 px/s
  float notYetLeft, gone;
};

class MotionTiming : public ::testing::TestWithParam<Timing> {};

// A 300 x 30 message in an 800 x 600 box at 100 px/s.
TEST_P(MotionTiming, EntryBlockingAndExitFollowTheDirection) {
  const Timing t = GetParam();
  TextMotion motion(t.code, kArea);
  motion.speed = 100.0f;
  const TickerItem placed = PlacedItem(motion, 300, 30);
  if (t.code == kTextLeftToRight || t.code == kTextRightToLeft) {
    EXPECT_EQ(placed.X(), t.entryX);
    EXPECT_EQ(placed.Y(), 0.0f) << "the other axis is not touched";
  } else {
    EXPECT_EQ(placed.Y(), t.entryY);
    EXPECT_EQ(placed.X(), 0.0f);
  }
  EXPECT_TRUE(Blocks(motion, placed));
  EXPECT_FALSE(Left(motion, placed));

  auto after = [&](float seconds) {
    TickerItem item = placed;
    motion.Advance(seconds, item);
    return item;
  };
  EXPECT_TRUE(Blocks(motion, after(t.stillBlocking)));
  EXPECT_FALSE(Blocks(motion, after(t.freed)));
  EXPECT_FALSE(Left(motion, after(t.notYetLeft)));
  EXPECT_TRUE(Left(motion, after(t.gone)));
}

INSTANTIATE_TEST_SUITE_P(FourDirections, MotionTiming,
                         ::testing::Values(
                             // Right to left: enters at 800, frees the entry once x <= 460 (3.4 s),
                             // gone once x + 300 < 0 (just after 11 s).
                             Timing{kTextRightToLeft, 800.0f, 0.0f, 3.39f, 3.41f, 10.99f, 11.01f},
                             // Left to right: enters at -300, frees once x >= 40, gone once x > 800.
                             Timing{kTextLeftToRight, -300.0f, 0.0f, 3.39f, 3.41f, 10.99f, 11.01f},
                             // Down to up: enters at y = 600, frees once the bottom is in the box,
                             // gone once the bottom is above the top.
                             Timing{kTextDownToUp, 0.0f, 600.0f, 0.29f, 0.31f, 6.29f, 6.31f},
                             // Up to down: enters at y = -30, frees once y >= 0, gone once y > 600.
                             Timing{kTextUpToDown, 0.0f, -30.0f, 0.29f, 0.31f, 6.29f, 6.31f}));

struct Boundary {
  TextDirectionCode code;
  float x, y;  // a 300 x 30 item exactly on a boundary
  bool blocks, left;
};

class MotionBoundary : public ::testing::TestWithParam<Boundary> {};

// All comparisons are strict: an item exactly on a boundary is on the near side.
TEST_P(MotionBoundary, ComparisonsAreStrict) {
  const Boundary b = GetParam();
  TextMotion motion(b.code, kArea);
  EXPECT_EQ(motion.BlocksEntry(b.x, 300.0f, b.y, 30.0f), b.blocks);
  EXPECT_EQ(motion.HasLeft(b.x, 300.0f, b.y, 30.0f), b.left);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, MotionBoundary,
    ::testing::Values(
        Boundary{kTextRightToLeft, 460.0f, 0.0f, false, false}, Boundary{kTextRightToLeft, 460.5f, 0.0f, true, false},
        Boundary{kTextRightToLeft, -300.0f, 0.0f, false, false}, Boundary{kTextRightToLeft, -300.5f, 0.0f, false, true},
        Boundary{kTextLeftToRight, 40.0f, 0.0f, false, false}, Boundary{kTextLeftToRight, 39.5f, 0.0f, true, false},
        Boundary{kTextLeftToRight, 800.0f, 0.0f, false, false}, Boundary{kTextLeftToRight, 800.5f, 0.0f, false, true},
        Boundary{kTextDownToUp, 0.0f, 570.0f, false, false}, Boundary{kTextDownToUp, 0.0f, 570.5f, true, false},
        Boundary{kTextDownToUp, 0.0f, -30.0f, false, false}, Boundary{kTextDownToUp, 0.0f, -30.5f, false, true},
        Boundary{kTextUpToDown, 0.0f, 0.0f, false, false}, Boundary{kTextUpToDown, 0.0f, -0.5f, true, false},
        Boundary{kTextUpToDown, 0.0f, 600.0f, false, false}, Boundary{kTextUpToDown, 0.0f, 600.5f, false, true}));

TEST(TextMotion, DirectionVectorsAndEntryGap) {
  EXPECT_EQ(TextMotion::EntryGap, 40.0f);
  struct Case {
    TextDirectionCode code;
    float x, y;
  } cases[] = {{kTextLeftToRight, 1, 0}, {kTextRightToLeft, -1, 0}, {kTextDownToUp, 0, -1}, {kTextUpToDown, 0, 1}};
  for (const auto& c : cases) {
    TextMotion m(c.code, kArea);
    EXPECT_EQ(m.speed, 20.0f);
    EXPECT_EQ(m.direction.x, c.x);
    EXPECT_EQ(m.direction.y, c.y);
    EXPECT_EQ(m.direction.z, 0.0f);
  }
}

TEST(TextMotion, ZeroSpeedNeverFreesTheEntry) {
  TextMotion motion(kTextRightToLeft, kArea);
  motion.speed = 0.0f;
  TickerItem item = PlacedItem(motion, 300, 30);
  for (int i = 0; i < 1000; ++i) motion.Advance(1.0f, item);
  EXPECT_TRUE(Blocks(motion, item));
}

}  // namespace
