// The movie layer's states, throttle and copy against a fake window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "base/plugin_error.h"
#include "fakes/fake_window_copy.h"
#include "layers/dc_frame.h"
#include "live_frame_support.h"

using namespace belumira;

namespace {

constexpr std::uint32_t kWindow = 0x00010203u;
constexpr std::uint32_t kOther = 0x00040506u;

class MovieLayer : public testing::Test, public livetest::DeviceFixture {
 protected:
  MovieLayer() {
    // `windows` is the newest window copy the frame made.
    frame.SetWindowCopy([this] {
      auto copy = std::make_unique<fakes::FakeWindowCopy>();
      windows = copy.get();
      windows->AddWindow(kWindow, 800, 600, 0x00336699u);
      windows->AddWindow(kOther, 800, 600, 0x0000FF00u);
      return std::unique_ptr<WindowCopy>(std::move(copy));
    });
    frame.CreateDeviceObjects(Device());
  }

  // A texel of what the next frame shows: one more frame, no time passing.
  std::uint32_t Texel(std::uint32_t x, std::uint32_t y) {
    const std::size_t before = Draws();
    frame.Render(0.0f);
    if (Draws() == before) return 0xDEADBEEFu;  // nothing drawn
    auto t = Gpu().Image(Gpu().spriteDraws.back().texture);
    if (!t) return 0xDEADBEEFu;
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | Byte(*t, x, y, static_cast<std::uint32_t>(b));
    return v;
  }

  // One frame; the copy it asked for at its end (if any) finishes on the
  // worker before the next frame, whose end uploads it: the frame after
  // that shows it.
  void Step(float seconds) {
    frame.Render(seconds);
    frame.UploadForNextFrame();
    frame.WaitForCopy();
  }

  int Calls(const std::string& name) {
    int n = 0;
    for (const auto& c : Gpu().calls) n += c == name;
    return n;
  }

  DCFrame frame;
  fakes::FakeWindowCopy* windows = nullptr;
};

TEST_F(MovieLayer, FirstFrameMakesTwoTransparentTexturesOfTheOutputsSize) {
  EXPECT_TRUE(windows->graphicsStarted);
  Step(1.0f / 60.0f);
  ASSERT_EQ(TexturesMade(), 2);
  for (const auto& t : Gpu().images) {
    EXPECT_EQ(t->desc.width, 800u);
    EXPECT_EQ(t->desc.height, 600u);
    EXPECT_EQ(t->desc.format, gfx::Format::A8R8G8B8);
    EXPECT_EQ(t->desc.usage, gfx::usage::kDynamic);
    EXPECT_EQ(t->desc.pool, gfx::Pool::Default);
    for (std::uint32_t b = 0; b < 4; ++b) EXPECT_EQ(Byte(*t, 400, 300, b), 0u);
  }
}

TEST_F(MovieLayer, AWindowAttachedBeforeTheFirstFrameIsShown) {
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  EXPECT_EQ(windows->targetWidth, 800u);
  EXPECT_EQ(windows->targetHeight, 600u);
  Step(1.0f / 60.0f);  // the textures
  const std::size_t drawsBefore = Draws();
  Step(1.0f / 60.0f);  // the copy asked for at the frame's end, made on the worker
  EXPECT_EQ(windows->copies, 1);
  Step(0.0f);  // uploaded at this frame's end
  EXPECT_EQ(Draws(), drawsBefore) << "an earlier picture before the window's first copy";
  EXPECT_EQ(Texel(10, 10), 0xFF336699u);  // the next frame shows it
}

// A window change shows nothing of the earlier window: no frame draws
// until the new window's first copy is uploaded, and that frame shows it.
TEST_F(MovieLayer, AnotherWindowShowsNothingOfTheEarlierOne) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Step(1.0f / 60.0f);
  Step(0.0f);
  ASSERT_EQ(Texel(0, 0), 0xFF336699u);
  Step(1.0f / 60.0f);  // a copy of the first window asked for at this frame's end
  ASSERT_TRUE(frame.AttachWindow(kOther));
  const std::size_t drawsBefore = Draws();
  Step(1.0f / 60.0f);  // asks for the other window's first copy
  Step(0.0f);          // uploads it
  EXPECT_EQ(Draws(), drawsBefore) << "a picture of the earlier window after the change";
  EXPECT_EQ(Texel(0, 0), 0xFF00FF00u);
}

// The frame's draw never locks a texture, and the copy it finds due is asked
// for only at its end; the upload at the end of a later frame fills the
// texture not drawn, moves it to the device, and the next frame draws that
// one.
TEST_F(MovieLayer, TheUploadAtTheFramesEndFillsTheOtherTextureForTheNextFrame) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Step(1.0f / 60.0f);
  Step(0.0f);
  frame.Render(0.0f);
  ASSERT_FALSE(Gpu().spriteDraws.empty());
  const int shown = Gpu().spriteDraws.back().texture;
  const int locks = Calls("Surface::LockRect");
  const int preloads = Calls("Texture::PreLoad");
  const int copies = windows->copies;
  frame.Render(1.0f / 60.0f);  // a copy is due
  frame.WaitForCopy();
  EXPECT_EQ(windows->copies, copies) << "a copy asked for before the frame's end";
  EXPECT_EQ(Calls("Surface::LockRect"), locks) << "a lock while the frame draws";
  frame.UploadForNextFrame();  // nothing to upload yet; asks for the copy
  frame.WaitForCopy();
  EXPECT_EQ(windows->copies, copies + 1);
  EXPECT_EQ(Calls("Surface::LockRect"), locks);
  frame.Render(0.0f);
  EXPECT_EQ(Gpu().spriteDraws.back().texture, shown);
  frame.UploadForNextFrame();
  EXPECT_EQ(Calls("Surface::LockRect"), locks + 1);
  EXPECT_EQ(Calls("Texture::PreLoad"), preloads + 1);
  EXPECT_EQ(Gpu().calls.back(), "Texture::PreLoad") << "moved to the device after its unlock";
  frame.Render(0.0f);
  const int next = Gpu().spriteDraws.back().texture;
  EXPECT_NE(next, shown);
  EXPECT_EQ(TexturesMade(), 2);
  // Nothing new: the same texture again, and no lock.
  frame.UploadForNextFrame();
  frame.Render(0.0f);
  EXPECT_EQ(Gpu().spriteDraws.back().texture, next);
  EXPECT_EQ(Calls("Surface::LockRect"), locks + 1);
}

TEST_F(MovieLayer, At120FramesASecondCopiesEverySecondFrameAndDrawsEveryFrame) {
  Step(1.0f / 120.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Step(1.0f / 120.0f);  // first frame after the attach copies at once
  Step(1.0f / 120.0f);  // uploads that copy: every frame from here on draws
  const int copiesBefore = windows->copies;
  const std::size_t drawsBefore = Draws();
  for (int i = 0; i < 12; ++i) Step(1.0f / 120.0f);
  EXPECT_EQ(windows->copies - copiesBefore, 6);
  EXPECT_EQ(Draws() - drawsBefore, 12u);
}

TEST_F(MovieLayer, ABadHandleLeavesTheAttachedWindowBeingCopied) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  EXPECT_FALSE(frame.AttachWindow(0xDEAD0000u));
  EXPECT_TRUE(frame.Capturing());
  Step(1.0f / 60.0f);
  Step(0.0f);
  EXPECT_EQ(Texel(0, 0), 0xFF336699u);
}

TEST_F(MovieLayer, AWindowThatGoesAwayDetachesTheLayer) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Step(1.0f / 60.0f);
  Step(1.0f / 60.0f);
  const std::size_t drawsBefore = Draws();
  windows->windows.erase(kWindow);
  Step(1.0f / 60.0f);  // the copy asked for at this frame's end finds it gone
  Step(1.0f / 60.0f);  // this frame's end learns it
  EXPECT_FALSE(frame.Capturing());
  const std::size_t drawsAfter = Draws();
  Step(1.0f / 60.0f);
  EXPECT_EQ(Draws(), drawsAfter) << "detached by the frame after the copy that found it gone";
  EXPECT_LE(drawsAfter - drawsBefore, 2u);
}

TEST_F(MovieLayer, AFailedCopyKeepsTheLastPicture) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Step(1.0f / 60.0f);
  Step(0.0f);
  windows->failNextCopy = true;
  Step(1.0f / 60.0f);
  Step(0.0f);
  EXPECT_TRUE(frame.Capturing());
  EXPECT_EQ(Texel(0, 0), 0xFF336699u);
}

TEST_F(MovieLayer, DetachedWithATextureDrawsNothing) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Step(1.0f / 60.0f);
  frame.DetachWindow();
  const std::size_t drawsBefore = Draws();
  Step(1.0f / 60.0f);
  EXPECT_EQ(Draws(), drawsBefore);
  EXPECT_EQ(windows->attached, 0u);
}

TEST_F(MovieLayer, TheKeyColourIsReadAtEachCopy) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kOther));  // pure green
  Step(1.0f / 60.0f);
  Step(0.0f);
  EXPECT_EQ(Texel(5, 5), 0xFF00FF00u);
  frame.SetColorKey(0xFF00FF00u);
  frame.SetColorKeyEnabled(1);
  Step(1.0f / 60.0f);
  Step(0.0f);
  EXPECT_EQ(Texel(5, 5), 0x0000FF00u);
  frame.SetColorKey(0xFF00FE00u);  // green 254: no longer the window's colour
  Step(1.0f / 60.0f);
  Step(0.0f);
  EXPECT_EQ(Texel(5, 5), 0xFF00FF00u);
}

TEST_F(MovieLayer, DeviceReleaseStopsGraphicsAndDetaches) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  frame.ReleaseDeviceObjects();
  EXPECT_FALSE(windows->graphicsStarted);
  EXPECT_FALSE(frame.Capturing());
  EXPECT_EQ(windows->attached, 0u);
  frame.CreateDeviceObjects(Device());
  EXPECT_TRUE(windows->graphicsStarted);
  Step(1.0f / 60.0f);
  EXPECT_EQ(TexturesMade(), 4);
}

TEST(MovieLayerWithoutDevice, AttachBeforeTheDeviceIsRefused) {
  DCFrame frame;
  frame.SetWindowCopy([] {
    auto copy = std::make_unique<fakes::FakeWindowCopy>();
    copy->AddWindow(kWindow, 800, 600, 0);
    return std::unique_ptr<WindowCopy>(std::move(copy));
  });
  EXPECT_FALSE(frame.AttachWindow(kWindow));
  EXPECT_FALSE(frame.Capturing());
}

TEST_F(MovieLayer, TextureFailureRaisesItsText) {
  Gpu().failing.insert("CreateTexture");
  try {
    Step(1.0f / 60.0f);
    FAIL() << "no error raised";
  } catch (const PluginError& e) {
    EXPECT_STREQ(e.what(), "g_pDevice->CreateTexture(CaptureTextureFrame)");
  }
}

TEST_F(MovieLayer, ALockFailureOfTheCopyRaisesItsText) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Gpu().failing.insert("Surface::LockRect");
  // The copy is uploaded in the frame that asked for it or in the next one,
  // as the worker's timing falls.
  EXPECT_THROW(
      {
        Step(1.0f / 60.0f);
        Step(0.0f);
      },
      PluginError);
}

// The drawing thread only uploads what the worker finished: no copy, no
// upload; and the two buffers take turns.
TEST_F(MovieLayer, UploadsOnlyWhenANewCopyArrivedAndAlternatesTheBuffers) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  Step(1.0f / 60.0f);
  Step(0.0f);
  auto locks = [&] {
    int n = 0;
    for (const auto& c : Gpu().calls) n += c == "Surface::LockRect";
    return n;
  };
  const int locksBefore = locks();
  for (int i = 0; i < 3; ++i) Step(1.0f / 240.0f);  // not due: no copy, nothing to upload
  EXPECT_EQ(locks(), locksBefore);
  for (int i = 0; i < 4; ++i) {
    Step(1.0f / 60.0f);
    Step(0.0f);
  }
  EXPECT_EQ(locks() - locksBefore, 4);
  ASSERT_GE(windows->slots.size(), 3u);
  for (std::size_t i = 1; i < windows->slots.size(); ++i) EXPECT_NE(windows->slots[i], windows->slots[i - 1]) << i;
}

// A copy that hangs past its bound is left to finish alone with its own
// window copy; the attach that gave up on it goes on with a fresh one, so
// the layer shows the new window.
TEST_F(MovieLayer, AnAttachAfterACopyThatNeverReturnedShowsTheNewWindow) {
  Step(1.0f / 60.0f);
  ASSERT_TRUE(frame.AttachWindow(kWindow));
  fakes::FakeWindowCopy* const stuck = windows;
  std::promise<void> let;
  auto entered = std::make_shared<std::atomic<bool>>(false);
  stuck->duringCopy = [entered, answer = let.get_future().share()] {
    *entered = true;
    answer.wait();
  };
  frame.Render(1.0f / 60.0f);
  frame.UploadForNextFrame();  // asks for the copy that hangs
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!*entered && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  ASSERT_TRUE(*entered);

  const bool attached = frame.AttachWindow(kOther);
  let.set_value();  // the copy left running ends on its own
  ASSERT_TRUE(attached) << "the movie layer copies no more";
  EXPECT_NE(windows, stuck);
  EXPECT_TRUE(windows->graphicsStarted);
  Step(1.0f / 60.0f);
  Step(0.0f);
  EXPECT_EQ(Texel(5, 5), 0xFF00FF00u);
}

}  // namespace
