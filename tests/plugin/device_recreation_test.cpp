// The host re-creating its device again and again while every layer is busy:
// each device's textures, sprites and fonts are gone at its OnDXClose, the
// movie layer's window system side is stopped, and the pipe's pictures all
// come back. Under Wine the process grows with each re-creation; these
// counts show that none of it is the plug-in's objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "channel/ipc_channel.h"
#include "fakes/fake_window_copy.h"
#include "layers/layers_test_support.h"
#include "plugin/plugin_test_support.h"

using namespace belumira;

namespace {

HostVertex g_quad[4] = {};
constexpr std::uint32_t kWindow = 0x00C0FFEEu;
constexpr std::uint32_t kWindowColour = 0x00112233u;
constexpr std::uint32_t kPictureColour = 0xFF00FF00u;

QueuedMessage* TextRecord(const std::u16string& text) {
  auto* units = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(units, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return new QueuedMessage{kKindShowText, units, 0};
}

QueuedMessage* AttachRecord(std::uint32_t window) {
  auto* handle = static_cast<std::uint32_t*>(std::malloc(sizeof window));
  *handle = window;
  return new QueuedMessage{kKindAttach, handle, 0};
}

QueuedMessage* PictureRecord(GlobalMemory& memory) {
  const auto bytes = fakes::EncodePicture(16, 16, kPictureColour);
  PictureBlock* block = NewPictureBlock(memory);
  block->size = static_cast<std::uint32_t>(bytes.size());
  block->data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(block->data, bytes.data(), bytes.size());
  return new QueuedMessage{kKindShowPicture, block, 0};
}

// A sprite this frame drew a texture whose first pixel has these blue,
// green and red bytes.
bool DrewColour(const fakes::FakeGpu& gpu, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  for (const auto& draw : gpu.spriteDraws) {
    const auto image = gpu.Image(draw.texture);
    if (image && image->pixels.size() >= 4 && image->pixels[0] == blue && image->pixels[1] == green &&
        image->pixels[2] == red)
      return true;
  }
  return false;
}

TEST(DeviceRecreation, EachDevicesObjectsGoAtItsCloseWhileEveryLayerIsBusy) {
  plugintest::Rig rig;
  fakes::FakeLayerPlatform layers;
  PluginPlatform platform = rig.Platform();
  platform.layers = layers.Platform();
  fakes::FakeWindowCopy* windows = nullptr;
  platform.makeWindowCopy = [&windows] {
    auto copy = std::make_unique<fakes::FakeWindowCopy>();
    copy->AddWindow(kWindow, 800, 600, kWindowColour);
    windows = copy.get();
    return std::unique_ptr<WindowCopy>(std::move(copy));
  };
  auto* plugin = new SMSTicker(std::move(platform));
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  ASSERT_NE(plugin->Channel(), nullptr);
  ASSERT_NE(windows, nullptr);

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("device " + std::to_string(round + 1));
    ASSERT_EQ(plugin->OnDXInit(), kHostOk);
    const std::shared_ptr<fakes::FakeGpu> gpu = rig.device->gpu;
    plugin->Channel()->Push(TextQueue, TextRecord(u"round text"));
    plugin->Channel()->Push(ControlQueue, AttachRecord(kWindow));
    plugin->Channel()->Push(PictureQueue, PictureRecord(rig.pictureMemory));
    // Frames until the text, the window's copy and the picture are all on
    // screen (read from what was drawn: the fake window is the copy
    // worker's).
    bool textDrawn = false;
    ASSERT_TRUE(layertest::Eventually([&] {
      gpu->spriteDraws.clear();
      gpu->textDraws.clear();
      rig.ticks->counter += rig.ticks->counterFrequency / 60;
      if (plugin->DrawFrame(nullptr, g_quad) != kHostOk) return false;
      textDrawn = textDrawn || !gpu->textDraws.empty();
      return textDrawn && DrewColour(*gpu, 0x33, 0x22, 0x11) && DrewColour(*gpu, 0x00, 0xFF, 0x00);
    }));
    EXPECT_EQ(windows->attached, kWindow);
    EXPECT_TRUE(windows->graphicsStarted);
    EXPECT_GT(gpu->liveObjects, 0);

    ASSERT_EQ(plugin->OnDXClose(), kHostOk);
    EXPECT_TRUE(rig.deviceDestroyed);
    EXPECT_EQ(gpu->liveObjects, 0) << "textures, sprites or fonts of this device outlived it";
    EXPECT_EQ(windows->attached, 0u);
    EXPECT_FALSE(windows->graphicsStarted) << "GDI+ stays started past the device";
  }
  plugin->OnStopEffect();
  plugin->ReleasePlugin();
  EXPECT_EQ(rig.pictureMemory.Live(), 0u) << "every picture block came back";
}

}  // namespace
