// The frame with nothing to show: the video alone, without the transforms or
// any step after it; and everything that must end that at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel/ipc_channel.h"
#include "channel/queued_message.h"
#include "fakes/fake_capture_source.h"
#include "fakes/fake_layer_platform.h"
#include "fakes/fake_window_copy.h"
#include "layers/layers_test_support.h"
#include "layers/live_frame_support.h"
#include "plugin/plugin_test_support.h"

using namespace belumira;

namespace {

HostVertex g_quad[4] = {};
constexpr std::uint32_t kWindow = 0x00C0FFEEu;
constexpr std::uint32_t kWindowBgr = 0x00112233u;

// A plug-in started on the fakes, driven frame by frame.
class Loop {
 public:
  explicit Loop(const std::string& logName = {}) {
    PluginPlatform platform = rig.Platform();
    platform.layers = layers.Platform();
    platform.makeWindowCopy = [this] {
      auto copy = std::make_unique<fakes::FakeWindowCopy>();
      copy->AddWindow(kWindow, 800, 600, kWindowBgr);
      windows = copy.get();
      return std::unique_ptr<WindowCopy>(std::move(copy));
    };
    if (!logName.empty()) rig.OpenLog(logName);
    plugin = new SMSTicker(std::move(platform));
    EXPECT_EQ(plugin->OnDXInit(), kHostOk);
    EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
    EXPECT_NE(plugin->Channel(), nullptr);
  }
  ~Loop() {
    plugin->OnStopEffect();
    plugin->OnDXClose();
    plugin->ReleasePlugin();
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  fakes::FakeGpu& Gpu() { return *rig.device->gpu; }

  // One frame `seconds` after the last; true when it went past the video.
  bool Frame(double seconds = 1.0 / 60.0) {
    Gpu().calls.clear();
    Gpu().spriteDraws.clear();
    rig.ticks->counter += static_cast<std::int64_t>(seconds * static_cast<double>(rig.ticks->counterFrequency));
    EXPECT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
    return std::count(Gpu().calls.begin(), Gpu().calls.end(), "SetView") != 0;
  }
  // Frames until one draws the video alone (the first ones make the font
  // and the movie's textures).
  bool Settle() {
    for (int i = 0; i < 10; ++i)
      if (!Frame()) return true;
    return false;
  }
  // Frames until `done` holds after one, for at most 10 s of real time (the
  // loaders and the window copy run on threads of their own).
  bool FramesUntil(const std::function<bool()>& done) {
    return layertest::Eventually([&] {
      Frame();
      return done();
    });
  }
  // A sprite of the last frame drew a texture whose first pixel has this
  // colour (0x00RRGGBB).
  bool Drew(std::uint32_t rgb) {
    for (const auto& draw : Gpu().spriteDraws) {
      const auto image = Gpu().Image(draw.texture);
      if (!image || image->pixels.size() < 4) continue;
      const std::uint32_t first = image->pixels[0] | image->pixels[1] << 8 | image->pixels[2] << 16;
      if (first == rgb) return true;
    }
    return false;
  }

  void PushText(std::int32_t kind, const char16_t* text) {
    auto* record = new QueuedMessage{kind, nullptr, 0};
    if (text != nullptr) {
      const std::size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
      record->payload = std::malloc(bytes);
      std::memcpy(record->payload, text, bytes);
    }
    plugin->Channel()->Push(TextQueue, record);
  }
  void PushControl(std::int32_t kind, const std::uint32_t* window) {
    auto* record = new QueuedMessage{kind, nullptr, 0};
    if (window != nullptr) {
      record->payload = std::malloc(sizeof *window);
      std::memcpy(record->payload, window, sizeof *window);
    }
    plugin->Channel()->Push(ControlQueue, record);
  }
  void PushPicture(std::uint32_t argb) {
    const auto bytes = fakes::EncodePicture(16, 16, argb);
    PictureBlock* block = NewPictureBlock(rig.pictureMemory);
    block->size = static_cast<std::uint32_t>(bytes.size());
    block->data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block->data, bytes.data(), bytes.size());
    plugin->Channel()->Push(PictureQueue, new QueuedMessage{0, block, 0});
  }
  // The camera as the Camera page leaves it after "Play", delivering.
  void RunCamera(std::uint8_t value) {
    CaptureFrame& camera = plugin->CameraFrameObject();
    camera.DeviceIndex = 0;
    camera.SetCapture(std::make_unique<fakes::FakeCaptureSource>(0));
    const CaptureFormat format = livetest::Format(16, 8);
    camera.OnFormat(0, static_cast<std::uint32_t>(CapturePictureBytes(format)), &format);
    std::vector<std::uint8_t> rows(CapturePictureBytes(format), value);
    camera.OnSample(0, rows.data(), rows.size());
  }

  plugintest::Rig rig;
  fakes::FakeLayerPlatform layers;
  fakes::FakeWindowCopy* windows = nullptr;
  SMSTicker* plugin = nullptr;
};

TEST(FrameSkip, NothingToShowDrawsTheVideoAloneAndLeavesTheTransforms) {
  Loop loop;
  ASSERT_TRUE(loop.Settle());
  loop.rig.device->view.m[0][0] = 2.0f;  // the host's own
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(loop.Frame());
    EXPECT_EQ(loop.Gpu().calls, (std::vector<std::string>{"SetHostTexture", "DrawVideoQuad"}));
  }
  EXPECT_EQ(loop.rig.device->view.m[0][0], 2.0f);
}

// Every way something comes to show, from a frame that drew the video
// alone: the next frame goes through every step, and what came shows.
TEST(FrameSkip, WhatComesToShowEndsTheSkipAtTheNextFrame) {
  struct Case {
    const char* what;
    std::function<void(Loop&)> make;
    std::function<bool(Loop&)> shows;
  };
  const Case cases[] = {
      {"a text on the pipe", [](Loop& l) { l.PushText(kKindShowText, u"pipe text"); },
       [](Loop& l) { return l.plugin->TickerObject().Items().size() == 1; }},
      {"a clear on the pipe", [](Loop& l) { l.PushText(kKindClearText, nullptr); },
       [](Loop& l) { return l.plugin->Channel()->Count(TextQueue) == 0; }},
      {"a window attached over the pipe", [](Loop& l) { l.PushControl(kKindAttach, &kWindow); },
       [](Loop& l) { return l.plugin->MovieFrame().Capturing() && l.Drew(kWindowBgr); }},
      {"a picture over the pipe", [](Loop& l) { l.PushPicture(0xFF00FF00u); },
       [](Loop& l) { return l.Drew(0x00FF00u); }},
      {"Send on the Text page", [](Loop& l) { l.plugin->TickerRequestList().Send(u"page text"); },
       [](Loop& l) { return l.plugin->TickerObject().Items().size() == 1; }},
      {"Clear on the Text page", [](Loop& l) { l.plugin->TickerRequestList().Clear(); },
       [](Loop& l) { return l.plugin->TickerRequestList().Waiting() == 0; }},
      {"a picture file",
       [](Loop& l) {
         l.layers.files->AddFile(u"C:\\pictures\\one.bmp", fakes::EncodePicture(16, 16, 0xFF0000FFu));
         l.plugin->ImageFrameObject().SetPicturePath(u"C:\\pictures\\one.bmp");
       },
       [](Loop& l) { return l.Drew(0x0000FFu); }},
      {"a picture folder",
       [](Loop& l) {
         l.layers.files->Add(u"C:\\folder", u"red.bmp", fakes::EncodePicture(16, 16, 0xFFFF0000u));
         ImageFrame& image = l.plugin->ImageFrameObject();
         image.ImageMode = 0;
         image.Rotator().SetFolder(u"C:\\folder");
         image.ImageEnabled = 1;
       },
       [](Loop& l) { return l.Drew(0xFF0000u); }},
      {"camera frames", [](Loop& l) { l.RunCamera(0x40); }, [](Loop& l) { return l.Drew(0x404040u); }},
      {"a band colour for the text box (page or template)",
       [](Loop& l) { l.plugin->TickerObject().SetBoxColor(0xFF0000FFu); },
       [](Loop& l) { return !l.Gpu().spriteDraws.empty(); }},
      {"a new font (page or template)", [](Loop& l) { l.plugin->TickerObject().SetFont(u"Tahoma", 30, 1, 0); },
       [](Loop& l) { return l.plugin->TickerObject().FontReady(); }},
      {"the image layer's opacity, which its saved colour carries",
       [](Loop& l) { l.plugin->ImageFrameObject().Alpha = 0.5f; },
       [](Loop& l) { return l.plugin->ImageFrameObject().Tint().a == 0.5f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loop loop;
    ASSERT_TRUE(loop.Settle());
    c.make(loop);
    EXPECT_TRUE(loop.Frame()) << "the frame after the change is skipped";
    EXPECT_TRUE(c.shows(loop) || loop.FramesUntil([&] { return c.shows(loop); }));
  }
}

// A text on screen moves every frame until it has left; with no kept
// messages to loop, the frames after that draw the video alone again.
TEST(FrameSkip, ATextMovesEveryFrameUntilItHasLeft) {
  Loop loop;
  ASSERT_TRUE(loop.Settle());
  Ticker& ticker = loop.plugin->TickerObject();
  ticker.BackMessages = 0;
  ticker.SetSpeed(2000.0f);
  loop.PushText(kKindShowText, u"leaving");
  ASSERT_TRUE(loop.Frame());
  ASSERT_EQ(ticker.Items().size(), 1u);
  float x = ticker.Items().front().X();
  int frames = 0;
  while (!ticker.Items().empty() && frames < 100) {
    EXPECT_TRUE(loop.Frame());
    ++frames;
    if (ticker.Items().empty()) break;
    EXPECT_LT(ticker.Items().front().X(), x);
    x = ticker.Items().front().X();
  }
  EXPECT_TRUE(ticker.Items().empty());
  EXPECT_GT(frames, 5);  // it crossed the box frame by frame
  EXPECT_TRUE(loop.Settle());
}

// Kept messages come back round: the frames between never stop.
TEST(FrameSkip, KeptMessagesKeepLooping) {
  Loop loop;
  ASSERT_TRUE(loop.Settle());
  Ticker& ticker = loop.plugin->TickerObject();
  ticker.SetSpeed(2000.0f);
  loop.PushText(kKindShowText, u"looping");
  int entries = 0;
  bool wasOnScreen = false;
  for (int frame = 0; frame < 200 && entries < 3; ++frame) {
    EXPECT_TRUE(loop.Frame());
    const bool onScreen = !ticker.Items().empty();
    if (onScreen && !wasOnScreen) ++entries;
    wasOnScreen = onScreen;
  }
  EXPECT_EQ(entries, 3);
}

// Skipped frames still take their time from the clock, as the frames that
// drew nothing did: the first text after a long quiet moves by one frame's
// time, not by the whole quiet.
TEST(FrameSkip, TheFirstFrameAfterSkippedOnesMovesByOneFramesTime) {
  Loop loop;
  ASSERT_TRUE(loop.Settle());
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(loop.Frame(0.02));
  loop.PushText(kKindShowText, u"after the quiet");
  ASSERT_TRUE(loop.Frame(0.02));
  const auto items = loop.plugin->TickerObject().Items();
  ASSERT_EQ(items.size(), 1u);
  // Enters at the right edge (800) and moves left at 20 px/s for 0.02 s.
  EXPECT_FLOAT_EQ(items.front().X(), 800.0f - 20.0f * 0.02f);
}

TEST(FrameSkip, ADeviceRecreatedWakesTheFrameAndATextShowsAfter) {
  Loop loop;
  ASSERT_TRUE(loop.Settle());
  ASSERT_EQ(loop.plugin->OnDXClose(), kHostOk);
  ASSERT_EQ(loop.plugin->OnDXInit(), kHostOk);
  EXPECT_TRUE(loop.Frame());  // the font and the movie's textures, made anew
  EXPECT_TRUE(loop.plugin->TickerObject().FontReady());
  ASSERT_TRUE(loop.Settle());
  loop.PushText(kKindShowText, u"new device");
  EXPECT_TRUE(loop.Frame());
  EXPECT_EQ(loop.plugin->TickerObject().Items().size(), 1u);
}

// A font the device does not make is tried again every frame (logged once),
// and the text waits for it; a text sent while a new font is asked for
// waits for that font, and then shows.
TEST(FrameSkip, AFontNotMadeYetKeepsTheFramesGoingAndTheTextWaits) {
  Loop loop("frame_skip_font.log");
  ASSERT_TRUE(loop.Settle());
  loop.Gpu().failing.insert("D3DXCreateFontW");
  loop.plugin->TickerObject().SetSpeed(2000.0f);  // the first text soon leaves room for the second
  loop.plugin->TickerObject().SetFont(u"Tahoma", 30, 0, 0);
  loop.PushText(kKindShowText, u"pipe text");
  loop.plugin->TickerRequestList().Send(u"page text");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(loop.Frame());
  EXPECT_TRUE(loop.plugin->TickerObject().Items().empty());
  loop.Gpu().failing.clear();
  EXPECT_TRUE(loop.FramesUntil([&] { return loop.plugin->TickerObject().Items().size() == 2; }));
  const auto log = loop.rig.LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), "D3DXCreateFont error"), 1);
}

// The movie layer's window copies keep the frames going while attached;
// once it is detached nothing of it is drawn and the frames skip again.
TEST(FrameSkip, AnAttachedWindowKeepsTheFramesGoingUntilItsDetach) {
  Loop loop;
  ASSERT_TRUE(loop.Settle());
  loop.PushControl(kKindAttach, &kWindow);
  ASSERT_TRUE(loop.FramesUntil([&] { return loop.Drew(kWindowBgr); }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(loop.Frame());
    loop.plugin->MovieFrame().WaitForCopy();
  }
  loop.PushControl(kKindDetach, nullptr);
  EXPECT_TRUE(loop.Frame());
  EXPECT_FALSE(loop.plugin->MovieFrame().Capturing());
  EXPECT_TRUE(loop.Settle());
}

}  // namespace
