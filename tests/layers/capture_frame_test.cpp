// The camera layer fed by hand, as the capture graph's callbacks will feed it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/plugin_error.h"
#include "fakes/fake_capture_source.h"
#include "layers/capture_frame.h"
#include "live_frame_support.h"

using namespace belumira;

namespace {

using livetest::Format;

// A picture in the grabber's layout whose every pixel is (b, g, r) = (v, v+1, v+2).
std::vector<std::uint8_t> Uniform(const CaptureFormat& f, std::uint8_t v) {
  std::vector<std::uint8_t> rows(CapturePictureBytes(f), 0);
  // Rows are padded to a multiple of four bytes: 161 pixels take 483 bytes and a stride of 484, so
  // a row must be found by the stride and not by width * 3.
  const std::size_t stride = CaptureRowStride(f);
  for (std::int32_t y = 0; y < f.height; ++y)
    for (std::int32_t x = 0; x < f.width; ++x) {
      rows[y * stride + x * 3] = v;
      rows[y * stride + x * 3 + 1] = static_cast<std::uint8_t>(v + 1);
      rows[y * stride + x * 3 + 2] = static_cast<std::uint8_t>(v + 2);
    }
  return rows;
}

// Puts a frame into the state where it draws: device objects made, device 0 selected, a capture
// set. The tests then play both sides on one thread, OnFormat and OnSample for the graph and
// Render for the drawing, so the order of events is exactly the order of the calls.
class CameraLayer : public testing::Test, public livetest::DeviceFixture {
 protected:
  CameraLayer() {
    frame.CreateDeviceObjects(Device());
    frame.DeviceIndex = 0;
    auto capture = std::make_unique<fakes::FakeCaptureSource>(0);
    // The pointer is taken before the move, because the frame owns the source afterwards; it must
    // not be used once the capture is replaced.
    source = capture.get();
    frame.SetCapture(std::move(capture));
  }

  // The rows die when this returns, so a picture that shows at a later Render proves that OnSample
  // kept the bytes.
  void Feed(const CaptureFormat& f, std::uint8_t v) {
    const auto rows = Uniform(f, v);
    frame.OnSample(0, rows.data(), rows.size());
  }

  CaptureFrame frame;
  fakes::FakeCaptureSource* source = nullptr;
};

TEST_F(CameraLayer, FormatMakesTheTextureAtTheNextFrameAndSamplesFillIt) {
  const CaptureFormat f = Format(640, 480);
  // The byte count given here is not what sizes the texture: the other tests pass 0 and get theirs
  // all the same.
  frame.OnFormat(0, static_cast<std::uint32_t>(CapturePictureBytes(f)), &f);
  EXPECT_EQ(TexturesMade(), 0);  // nothing on the streaming thread
  frame.Render(0.02f);
  ASSERT_EQ(TexturesMade(), 1);
  auto texture = LastTexture();
  EXPECT_EQ(texture->desc.width, 640u);
  EXPECT_EQ(texture->desc.height, 480u);
  EXPECT_EQ(texture->desc.format, gfx::Format::X8R8G8B8);  // the display's format
  EXPECT_EQ(texture->desc.usage, gfx::usage::kDynamic);
  EXPECT_EQ(texture->desc.pool, gfx::Pool::Default);

  Feed(f, 40);
  frame.Render(0.02f);
  EXPECT_EQ(Byte(*texture, 0, 0, 0), 40);
  EXPECT_EQ(Byte(*texture, 639, 479, 1), 41);
  EXPECT_EQ(Byte(*texture, 320, 240, 2), 42);
  EXPECT_EQ(Gpu().spriteDraws.back().texture, texture->id);
}

TEST_F(CameraLayer, ASmallerFormatReplacesTheTextureBeforeItsSampleIsCopied) {
  const CaptureFormat big = Format(640, 480), small = Format(320, 240);
  frame.OnFormat(0, 0, &big);
  frame.Render(0.02f);
  Feed(big, 10);
  frame.Render(0.02f);
  // The new format and its first picture both arrive before the next frame.
  frame.OnFormat(0, 0, &small);
  // This sample has 320 x 240 x 3 = 230400 bytes against 921600 for the old format, so it is
  // accepted only if OnFormat changes the expected size at once, without waiting for Render.
  Feed(small, 90);
  frame.Render(0.02f);
  ASSERT_EQ(TexturesMade(), 2);
  auto texture = LastTexture();
  EXPECT_EQ(texture->desc.width, 320u);
  EXPECT_EQ(texture->desc.height, 240u);
  EXPECT_EQ(Byte(*texture, 0, 0, 0), 90);
  EXPECT_EQ(Byte(*texture, 319, 239, 2), 92);
}

TEST_F(CameraLayer, AnOldLargerPictureFitsIntoANewSmallerTexture) {
  const CaptureFormat big = Format(642, 10), small = Format(161, 7);
  frame.OnFormat(0, 0, &big);
  frame.Render(0.02f);
  Feed(big, 30);
  // The picture in hand is of the old size when the new texture is made.
  frame.OnFormat(0, 0, &small);
  // Rows of the held picture are 1928 bytes apart (642 x 3 = 1926, padded), while the texture
  // takes 161 texels by 7 rows. The copy has to step by the picture's own stride and stop at the
  // texture's edges; no new sample comes in between.
  frame.Render(0.02f);
  auto texture = LastTexture();
  ASSERT_EQ(texture->desc.width, 161u);
  EXPECT_EQ(Byte(*texture, 160, 6, 0), 30);
}

TEST_F(CameraLayer, ShortSamplesAndUnusableFormatsAreDropped) {
  const CaptureFormat f = Format(161, 3);
  frame.OnFormat(0, 0, &f);
  frame.Render(0.02f);
  Feed(f, 50);
  frame.Render(0.02f);
  auto texture = LastTexture();
  ASSERT_EQ(Byte(*texture, 0, 0, 0), 50);

  const auto rows = Uniform(f, 70);
  frame.OnSample(0, rows.data(), rows.size() - 1);  // one byte short of 484 x 3
  frame.OnSample(0, nullptr, rows.size());
  frame.Render(0.02f);
  EXPECT_EQ(Byte(*texture, 0, 0, 0), 50);

  const CaptureFormat paletted = Format(161, 3, 8);
  frame.OnFormat(0, 0, &paletted);
  // Long enough for the earlier format, yet it must not show: after a refused format neither a new
  // texture nor the value 70 may appear.
  frame.OnSample(0, rows.data(), rows.size());
  frame.Render(0.02f);
  EXPECT_EQ(TexturesMade(), 1);
  EXPECT_EQ(Byte(*texture, 0, 0, 0), 50);
}

TEST_F(CameraLayer, ADeviceRebuildBringsTheRunningCameraBack) {
  const CaptureFormat f = Format(64, 48);
  frame.OnFormat(0, 0, &f);
  frame.Render(0.02f);
  Feed(f, 60);
  frame.Render(0.02f);
  frame.ReleaseDeviceObjects();
  frame.CreateDeviceObjects(Device());
  // The graph runs on and sends no new format; the next frame shows the
  // picture in hand on a new texture.
  frame.Render(0.02f);
  ASSERT_EQ(TexturesMade(), 2);
  EXPECT_EQ(Byte(*LastTexture(), 10, 10, 0), 60);
  EXPECT_EQ(Gpu().spriteDraws.back().texture, fakes::FakeImageId(frame.CurrentTexture()));
}

TEST_F(CameraLayer, NegativeHeightIsMadePositive) {
  const CaptureFormat f = Format(64, -48);
  frame.OnFormat(0, 0, &f);
  // Read before any Render, so the sign is already gone when OnFormat returns.
  EXPECT_EQ(frame.Format().height, 48);
  frame.Render(0.02f);
  EXPECT_EQ(LastTexture()->desc.height, 48u);
}

TEST_F(CameraLayer, ASixteenBitDisplayGetsAThirtyTwoBitTexture) {
  Gpu().displayFormat = gfx::Format::R5G6B5;
  const CaptureFormat f = Format(64, 48);
  frame.OnFormat(0, 0, &f);
  frame.Render(0.02f);
  EXPECT_EQ(LastTexture()->desc.format, gfx::Format::X8R8G8B8);
}

TEST_F(CameraLayer, TextureFailureRaisesItsText) {
  Gpu().failing.insert("CreateTexture");
  const CaptureFormat f = Format(64, 48);
  // Stays outside the try: making the texture is left to Render, and so the error comes from
  // there.
  frame.OnFormat(0, 0, &f);
  try {
    frame.Render(0.02f);
    FAIL() << "no error raised";
  } catch (const PluginError& e) {
    EXPECT_STREQ(e.what(), "g_pDevice->CreateTexture(CaptureTextureFrame)");
  }
}

struct GateCase {
  const char* name;
  std::int32_t deviceIndex;
  bool hasCapture;
  // As the table names them: 0 runs, 1 is paused, 2 is stopped, 3 is closed.
  std::int32_t state;
  bool draws;
};

class CameraGate : public CameraLayer, public testing::WithParamInterface<GateCase> {};

TEST_P(CameraGate, DrawsOnlyWhileASelectedGraphRunsOrPauses) {
  const GateCase& c = GetParam();
  const CaptureFormat f = Format(64, 48);
  frame.OnFormat(0, 0, &f);
  frame.Render(0.02f);  // a texture exists in every case
  Feed(f, 5);
  // Both counts are taken after the set-up frame, so the differences below belong to the gated
  // frame alone.
  const std::size_t drawsBefore = Draws();
  const int texturesBefore = TexturesMade();

  frame.DeviceIndex = c.deviceIndex;
  if (c.hasCapture) {
    source->state = c.state;
  } else {
    frame.SetCapture(nullptr);
  }
  const CaptureFormat g = Format(32, 24);
  frame.OnFormat(0, 0, &g);  // a reload request waiting
  frame.Render(0.02f);
  EXPECT_EQ(Draws() - drawsBefore, c.draws ? 1u : 0u);
  // A closed gate holds back the waiting reload too: a paused graph gives one draw and one new
  // texture, a stopped one gives neither.
  EXPECT_EQ(TexturesMade() - texturesBefore, c.draws ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CameraGate,
                         testing::Values(GateCase{"running", 0, true, 0, true}, GateCase{"paused", 2, true, 1, true},
                                         GateCase{"stopped", 0, true, 2, false}, GateCase{"closed", 0, true, 3, false},
                                         GateCase{"noDevice", -1, true, 0, false},
                                         GateCase{"noCapture", 0, false, 0, false}),
                         [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

// The frame hands out the callbacks it was given, for whoever builds the
// capture graph; it never calls them itself.
TEST(CameraCallbacks, TheFrameHandsOutTheCallbacksItWasGiven) {
  // Static, so the lambdas can count without capturing: only a lambda without captures converts to
  // a plain function pointer, which the comparisons below rely on.
  static int calls = 0;
  const CaptureCallbacks given{[](std::int32_t, std::uint32_t, const void*) { ++calls; },
                               [](std::int32_t, const std::uint8_t*, std::uint32_t) { ++calls; }};
  CaptureFrame frame(given);
  EXPECT_EQ(frame.Callbacks().format, given.format);
  EXPECT_EQ(frame.Callbacks().sample, given.sample);
  frame.OnFormat(0, 0, nullptr);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(CaptureFrame().Callbacks().format, nullptr);
}

}  // namespace
