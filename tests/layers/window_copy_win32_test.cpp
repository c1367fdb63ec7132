// The GDI window copy on its own, under Wine: direct at the target's size,
// scaled in the same step from other sizes, its two buffers, and the handles
// it must refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "layers/window_copy.h"
#include "pattern_window_win32.h"

using namespace belumira;

namespace {

using namespace patternwin;

// The window sizes of the cases and all sample points derive from these two. Both divide evenly by
// four, so halves and quarters are whole pixels.
constexpr std::uint32_t kTargetWidth = 320;
constexpr std::uint32_t kTargetHeight = 240;

// Rows are `pitch` bytes apart and pixels four bytes. Stored blue first and read as a
// little-endian number, a pixel becomes 0x00RRGGBB, the same form Rgb gives. Nothing checks x and
// y, so they must lie inside the picture.
std::uint32_t PixelAt(const WindowPixels& p, std::uint32_t x, std::uint32_t y) {
  std::uint32_t v = 0;
  std::memcpy(&v, p.data + y * p.pitch + x * 4, 4);
  return v & 0x00FFFFFFu;  // GDI's fourth byte is undefined
}

struct SizeCase {
  const char* name;
  int clientWidth, clientHeight;
};

class WindowCopyOnWine : public testing::TestWithParam<SizeCase> {};

TEST_P(WindowCopyOnWine, CopiesThePatternAtTheTargetsSize) {
  const SizeCase& c = GetParam();
  HWND window = MakePatternWindow(c.clientWidth, c.clientHeight);
  ASSERT_NE(window, nullptr);
  auto copy = MakeWin32WindowCopy();
  ASSERT_TRUE(copy->StartGraphics());
  ASSERT_TRUE(copy->Attach(Handle(window), kTargetWidth, kTargetHeight));
  WindowPixels pixels;
  ASSERT_EQ(copy->Copy(0, pixels), CopyResult::Copied);
  EXPECT_EQ(pixels.width, kTargetWidth);
  EXPECT_EQ(pixels.height, kTargetHeight);
  // The centres of the quadrants in the order of kQuadrants: (80,60), (240,60), (80,180) and
  // (240,180), far from any border that scaling could blend.
  const std::uint32_t xs[4] = {kTargetWidth / 4, 3 * kTargetWidth / 4, kTargetWidth / 4, 3 * kTargetWidth / 4};
  const std::uint32_t ys[4] = {kTargetHeight / 4, kTargetHeight / 4, 3 * kTargetHeight / 4, 3 * kTargetHeight / 4};
  // The tolerance is 0 because the two right quadrants differ by a single step of green, 255
  // against 254; a tolerance of 1 would accept one for the other.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Near(PixelAt(pixels, xs[i], ys[i]), Rgb(kQuadrants[i]), 0))
        << "quadrant " << i << std::hex << " got " << PixelAt(pixels, xs[i], ys[i]);
  // The quadrant border lands in the middle, scaled or not.
  EXPECT_EQ(PixelAt(pixels, kTargetWidth / 2 - 3, 10), Rgb(kQuadrants[0]));
  // Columns 157 and 163 stand three pixels either side of the border at 160, which leaves room for
  // blending at the border itself.
  EXPECT_EQ(PixelAt(pixels, kTargetWidth / 2 + 3, 10), Rgb(kQuadrants[1]));
  EXPECT_EQ(PixelAt(pixels, 10, kTargetHeight / 2 + 3), Rgb(kQuadrants[2]));
  // Released only after the last read through `pixels`, and before its window is destroyed.
  copy.reset();
  DestroyWindow(window);
  PumpMessages();
}

INSTANTIATE_TEST_SUITE_P(Table, WindowCopyOnWine,
                         testing::Values(SizeCase{"direct", kTargetWidth, kTargetHeight},
                                         SizeCase{"halfSizeScaled", kTargetWidth / 2, kTargetHeight / 2},
                                         SizeCase{"widerScaledDown", kTargetWidth * 2, kTargetHeight}),
                         [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(WindowCopyHandles, RefusesWhatIsNoWindowAndNoticesAWindowGoing) {
  auto copy = MakeWin32WindowCopy();
  ASSERT_TRUE(copy->StartGraphics());
  // A good window is attached first, so the refusals below can be shown to leave that attachment
  // alone.
  HWND window = MakePatternWindow(kTargetWidth, kTargetHeight);
  ASSERT_TRUE(copy->Attach(Handle(window), kTargetWidth, kTargetHeight));

  // A handle that was once valid but whose window is gone, unlike the made-up number and the zero
  // tried after it.
  HWND closed = MakePatternWindow(64, 64);
  DestroyWindow(closed);
  PumpMessages();
  EXPECT_FALSE(copy->Attach(Handle(closed), kTargetWidth, kTargetHeight));
  EXPECT_FALSE(copy->Attach(0x12345678u, kTargetWidth, kTargetHeight));
  EXPECT_FALSE(copy->Attach(0, kTargetWidth, kTargetHeight));
  // The earlier window is still the one copied.
  WindowPixels pixels;
  ASSERT_EQ(copy->Copy(0, pixels), CopyResult::Copied);
  EXPECT_EQ(PixelAt(pixels, 10, 10), Rgb(kQuadrants[0]));

  DestroyWindow(window);
  PumpMessages();
  // The window went without a Detach, so Copy has to notice by itself. After Detach the answer is
  // the same WindowGone.
  EXPECT_EQ(copy->Copy(0, pixels), CopyResult::WindowGone);
  copy->Detach();
  EXPECT_EQ(copy->Copy(0, pixels), CopyResult::WindowGone);
}

TEST(WindowCopyScaled, EdgesShowTheNewPictureNotTheLastOnes) {
  HWND window = MakePatternWindow(kTargetWidth / 2, kTargetHeight / 2);
  auto copy = MakeWin32WindowCopy();
  ASSERT_TRUE(copy->StartGraphics());
  ASSERT_TRUE(copy->Attach(Handle(window), kTargetWidth, kTargetHeight));
  WindowPixels pixels;
  // Fills slot 0 with the coloured quadrants. The second copy goes into the same slot, so an edge
  // pixel left unwritten, or blended with the old content, would show up as colour.
  ASSERT_EQ(copy->Copy(0, pixels), CopyResult::Copied);
  // The window turns grey all over; its outermost rows and columns must too.
  HDC dc = GetDC(window);
  RECT all{0, 0, kTargetWidth / 2, kTargetHeight / 2};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  ReleaseDC(window, dc);
  // GDI may batch drawing calls; the flush makes sure the grey is in the window before it is
  // copied. No messages are pumped in between, as handling a WM_PAINT would put the quadrants
  // back.
  GdiFlush();
  ASSERT_EQ(copy->Copy(0, pixels), CopyResult::Copied);
  const std::uint32_t points[][2] = {{0, 0},
                                     {kTargetWidth - 1, 0},
                                     {0, kTargetHeight - 1},
                                     {kTargetWidth - 1, kTargetHeight - 1},
                                     {kTargetWidth / 2, kTargetHeight - 1},
                                     {kTargetWidth - 1, kTargetHeight / 2}};
  for (const auto& p : points)
    EXPECT_TRUE(Near(PixelAt(pixels, p[0], p[1]), 0x808080u, 2))
        << "at " << p[0] << "," << p[1] << std::hex << " got " << PixelAt(pixels, p[0], p[1]);
  copy.reset();
  DestroyWindow(window);
  PumpMessages();
}

// The two buffers are the worker's double buffer: a copy into one leaves
// the other as it was.
TEST(WindowCopyBuffers, EachSlotKeepsItsOwnCopy) {
  HWND window = MakePatternWindow(kTargetWidth / 2, kTargetHeight / 2);
  auto copy = MakeWin32WindowCopy();
  ASSERT_TRUE(copy->Attach(Handle(window), kTargetWidth, kTargetHeight));  // scaling needs no GDI+
  WindowPixels first, second;
  ASSERT_EQ(copy->Copy(0, first), CopyResult::Copied);
  HDC dc = GetDC(window);
  RECT all{0, 0, kTargetWidth / 2, kTargetHeight / 2};
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  ReleaseDC(window, dc);
  GdiFlush();
  // Slot 1 takes the grey picture while `first` is read again below without a new copy, so red
  // there means that slot 0 was not touched.
  ASSERT_EQ(copy->Copy(1, second), CopyResult::Copied);
  EXPECT_NE(first.data, second.data);
  EXPECT_EQ(PixelAt(first, 10, 10), Rgb(kQuadrants[0]));
  EXPECT_TRUE(Near(PixelAt(second, 10, 10), 0x808080u, 2));
  // Valid slots are 0 and 1. Any other is answered with WindowGone even though the window still
  // exists.
  EXPECT_EQ(copy->Copy(2, second), CopyResult::WindowGone) << "there are two slots";
  copy.reset();
  DestroyWindow(window);
  PumpMessages();
}

}  // namespace
