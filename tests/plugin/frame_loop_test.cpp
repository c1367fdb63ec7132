/*
 * Drives the plug-in object through the host's calls on fakes and checks what a frame draws, in
 * which order, and which device objects are left after set-up, failure and close. Time moves only
 * when a test adds to the fake tick counter, so elapsed times are exact. Two tests put recorders
 * into the process-wide layer slots and must put the plug-in's own frames back before they close
 * the device. Messages go in through the channel's queues, and the frames that follow take them
 * out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cstdlib>
#include <cstring>

#include "channel/ipc_channel.h"
#include "channel/queued_message.h"
#include "layers/layer_order.h"
#include "layers/layers_test_support.h"
#include "plugin/plugin_test_support.h"
#include "plugin/process_state.h"

using namespace belumira;

namespace {

HostVertex g_quad[4] = {};

// Stands in a layer slot and notes when it is drawn.
class RecordingFrame : public Frame {
 public:
  // Both recorders of a test share one log, which shows their order; it is held by reference and
  // must outlive them. std::to_string writes six decimals, so 0.25 s is noted as "back 0.250000".
  RecordingFrame(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
  void Render(float seconds) override { m_log.push_back(m_name + " " + std::to_string(seconds)); }

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

TEST(FrameLoop, DrawsBackSlotThenFrontSlotWithTheElapsedTime) {
  plugintest::Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  std::vector<std::string> log;
  RecordingFrame back(log, "back"), front(log, "front");
  // The slots belong to the process, not to this plug-in object, so what they held is kept for the
  // end of the test.
  Frame* const savedBack = Process().BackLayerSlot;
  Frame* const savedFront = Process().FrontLayerSlot;
  Process().BackLayerSlot = &back;
  Process().FrontLayerSlot = &front;
  rig.ticks->counter += rig.ticks->counterFrequency / 4;
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  // SetInvZOrder answers true only when the flag changes, so this also shows that it was 0 before.
  ASSERT_TRUE(belumira::SetInvZOrder(Process().InvZOrder, 1));  // "Bring to front"
  rig.ticks->counter += rig.ticks->counterFrequency / 2;
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  EXPECT_EQ(log, (std::vector<std::string>{"back 0.250000", "front 0.250000", "front 0.500000", "back 0.500000"}));
  // Returns the process-wide flag to 0 for the tests that run later, and shows that the order
  // follows it back.
  ASSERT_TRUE(belumira::SetInvZOrder(Process().InvZOrder, 0));
  rig.ticks->counter += rig.ticks->counterFrequency / 4;
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  // A plain EXPECT with a guard: a wrong count neither indexes past the end nor returns before the
  // slots are restored below.
  EXPECT_EQ(log.size(), 6u);
  if (log.size() == 6u) {
    EXPECT_EQ(log[4], "back 0.250000");
    EXPECT_EQ(log[5], "front 0.250000");
  }
  // The slots themselves are never swapped.
  EXPECT_EQ(Process().BackLayerSlot, &back);
  EXPECT_EQ(Process().FrontLayerSlot, &front);
  // The recorders are locals of this test, so the slots must stop pointing at them before the
  // plug-in is stopped and closed.
  Process().BackLayerSlot = savedBack;
  Process().FrontLayerSlot = savedFront;
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

// Stands in a layer slot and notes its draw among the device's calls.
class CallRecordingFrame : public Frame {
 public:
  // Writes into the fake device's own call list, so a layer's draw has a position among the device
  // calls of the same frame.
  CallRecordingFrame(std::vector<std::string>& calls, const char* name) : m_calls(calls), m_name(name) {}
  void Render(float) override { m_calls.push_back(m_name); }

 private:
  std::vector<std::string>& m_calls;
  std::string m_name;
};

// Under Wine a render-target switch waits for everything drawn before it:
// the text box's pass into its texture comes before the layers, and after
// them only its composite onto the host's target, with no switch.
TEST(FrameLoop, TheTextBoxPassComesBeforeTheLayersAndOnlyItsCompositeAfter) {
  plugintest::Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  // sizeof takes in the terminating zero: 6 units, 12 bytes. The test gives the memory up with the
  // record at Push and never frees it.
  auto* units = static_cast<char16_t*>(std::malloc(sizeof(u"Order")));
  std::memcpy(units, u"Order", sizeof(u"Order"));
  plugin->Channel()->Push(TextQueue, new QueuedMessage{kKindShowText, units, 0});
  rig.ticks->counter += rig.ticks->counterFrequency / 50;
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);  // makes the font
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);  // the text enters
  ASSERT_EQ(plugin->TickerObject().Items().size(), 1u);

  auto& gpu = *rig.device->gpu;
  Frame* const savedBack = Process().BackLayerSlot;
  Frame* const savedFront = Process().FrontLayerSlot;
  CallRecordingFrame back(gpu.calls, "layer back"), front(gpu.calls, "layer front");
  Process().BackLayerSlot = &back;
  Process().FrontLayerSlot = &front;
  // Emptied in place, since the recorders hold a reference to this vector; from here it lists the
  // calls of the third frame alone.
  gpu.calls.clear();
  gpu.spriteDraws.clear();
  rig.ticks->counter += rig.ticks->counterFrequency / 50;
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  // Restored before the checks below, because a failing ASSERT there returns at once.
  Process().BackLayerSlot = savedBack;
  Process().FrontLayerSlot = savedFront;

  const auto& calls = gpu.calls;
  // The two positions cut the frame's calls into those before the layers, those from the first
  // layer on, and those from the last layer on. The flag is 0 here, so the back slot is drawn
  // first.
  const auto firstLayer = std::find(calls.begin(), calls.end(), "layer back");
  const auto lastLayer = std::find(calls.begin(), calls.end(), "layer front");
  ASSERT_NE(firstLayer, calls.end());
  ASSERT_NE(lastLayer, calls.end());
  EXPECT_GE(std::count(calls.begin(), firstLayer, "SetRenderTarget"), 2) << "into the box texture and back";
  EXPECT_EQ(std::count(firstLayer, calls.end(), "SetRenderTarget"), 0);
  EXPECT_EQ(std::count(firstLayer, calls.end(), "Font::DrawTextW"), 0) << "the text is drawn into the box first";
  EXPECT_GE(std::count(lastLayer, calls.end(), "Sprite::Draw"), 1) << "the box's composite";
  ASSERT_FALSE(gpu.spriteDraws.empty());
  // The last sprite drawn has to land on the back buffer, which makes the composite the frame's
  // final sprite.
  EXPECT_EQ(gpu.spriteDraws.back().target, gpu.backBuffer->id);
  EXPECT_EQ(gpu.renderTarget, gpu.backBuffer);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

// SetInvZOrder answers false both for a value that is already set and for one it refuses, so each
// case also checks the flag afterwards.
TEST(LayerOrder, TheFlagTakesOnlyZeroOrOneAndDecidesTheOrder) {
  std::vector<std::string> log;
  RecordingFrame camera(log, "camera"), image(log, "image");
  struct Case {
    std::int32_t before, value;
    bool changed;
    std::int32_t after;
    Frame* back;
  };
  // For example {0, 2, false, 0, &camera}: 2 is refused, the flag stays 0 and the camera stays at
  // the back, while {0, 1, true, 1, &image} moves the image there.
  const Case cases[] = {
      {0, 1, true, 1, &image},   {1, 0, true, 0, &camera}, {0, 0, false, 0, &camera}, {1, 1, false, 1, &image},
      {0, 2, false, 0, &camera}, {1, 2, false, 1, &image}, {1, -1, false, 1, &image},
  };
  for (const Case& c : cases) {
    std::atomic<std::int32_t> flag{c.before};
    EXPECT_EQ(belumira::SetInvZOrder(flag, c.value), c.changed) << c.before << " <- " << c.value;
    EXPECT_EQ(flag.load(), c.after);
    const belumira::LayerPair order = belumira::DrawOrder(flag.load(), &camera, &image);
    EXPECT_EQ(order.back, c.back);
    EXPECT_NE(order.front, order.back);
  }
}

TEST(FrameLoop, DeviceInitMakesTheFramesObjectsAndCloseDropsThem) {
  plugintest::Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  // The frames read the host's target and hold sprites of their own.
  EXPECT_EQ(Process().BackLayerSlot->TargetDesc().width, 800u);
  EXPECT_EQ(Process().FrontLayerSlot->TargetDesc().height, 600u);
  // A shared pointer of the test's own, so the counts can still be read once OnDXClose has
  // destroyed the device.
  auto gpu = rig.device->gpu;
  EXPECT_GT(gpu->liveObjects, 0);
  ASSERT_EQ(plugin->OnDXClose(), kHostOk);
  EXPECT_TRUE(rig.deviceDestroyed);
  EXPECT_EQ(gpu->liveObjects, 0);  // nothing of ours outlives the device
  plugin->ReleasePlugin();
}

TEST(FrameLoop, FailedFrameSetUpEndsDeviceInit) {
  plugintest::Rig rig;
  rig.spriteFails = false;
  auto platform = rig.Platform();
  // The rig's own factory is copied out first, because the replacement below calls it and would
  // otherwise call itself.
  auto wrap = platform.wrapDevice;
  platform.wrapDevice = [wrap](HostDevice* d) {
    auto device = wrap(d);
    // The failure is planted after the device is made and before the plug-in gets it, so the first
    // GetDesc on a surface during OnDXInit already fails.
    static_cast<fakes::FakeGraphicsDevice&>(*device).gpu->failing.insert("Surface::GetDesc");
    return device;
  };
  rig.OpenLog("frames_init.log");
  auto* plugin = new SMSTicker(std::move(platform));
  EXPECT_EQ(plugin->OnDXInit(), kHostFail);
  EXPECT_EQ(Process().g_pTextSprite, nullptr);
  const auto log = rig.LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "pDeviceRenderTarget->GetDesc failed"), log.end());
  // The frames' objects are gone; the host's video is still drawn.
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  // Drops the calls made during set-up, so the count below covers this one frame.
  rig.device->calls.clear();
  EXPECT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  EXPECT_EQ(std::count(rig.device->calls.begin(), rig.device->calls.end(), "DrawVideoQuad"), 1);
  plugin->OnStopEffect();
  // OnDXClose is not called in this test: the device must be gone by the time ReleasePlugin
  // returns.
  plugin->ReleasePlugin();
  EXPECT_TRUE(rig.deviceDestroyed);
}

// Two pictures wait at once. Each frame takes one, so the count goes from 2 to 1 to 0, and the
// later one must be what ends up drawn.
TEST(FrameLoop, QueuedPicturesReachTheImageLayerOnePerFrameAndTheLaterStays) {
  plugintest::Rig rig;
  fakes::FakeLayerPlatform layers;
  auto platform = rig.Platform();
  platform.layers = layers.Platform();
  auto* plugin = new SMSTicker(std::move(platform));
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  ASSERT_NE(plugin->Channel(), nullptr);
  for (std::uint32_t colour : {0xFF0000FFu, 0xFF00FF00u}) {
    const auto bytes = fakes::EncodePicture(16, 16, colour);
    // The block comes from the rig's counting memory and its data from malloc; both are handed
    // over with the record at Push.
    PictureBlock* block = NewPictureBlock(rig.pictureMemory);
    block->size = static_cast<std::uint32_t>(bytes.size());
    block->data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block->data, bytes.data(), bytes.size());
    auto* record = new QueuedMessage;
    record->payload = block;
    plugin->Channel()->Push(PictureQueue, record);
  }
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  EXPECT_EQ(plugin->Channel()->Count(PictureQueue), 1u);
  ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  EXPECT_EQ(plugin->Channel()->Count(PictureQueue), 0u);
  // The image layer draws the later picture once its loader is done.
  auto gpu = rig.device->gpu;
  ASSERT_TRUE(layertest::Eventually([&] {
    // Cleared on each try, so only the newest frame's sprites are judged while the loader is still
    // at work.
    gpu->spriteDraws.clear();
    plugin->DrawFrame(nullptr, g_quad);
    for (const auto& draw : gpu->spriteDraws) {
      auto image = gpu->Image(draw.texture);
      // Pixels are stored blue, green, red: the later picture 0xFF00FF00 starts 00 FF 00 and
      // matches, the earlier 0xFF0000FF starts FF 00 00 and does not.
      if (image && image->pixels.size() >= 4 && image->pixels[1] == 0xFF && image->pixels[0] == 0) return true;
    }
    return false;
  }));
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
  // Read only after ReleasePlugin, when the plug-in can no longer be holding a block.
  EXPECT_EQ(rig.pictureMemory.Live(), 0u);  // both blocks came back, once each
  EXPECT_EQ(rig.pictureMemory.foreignFrees, 0);
}

}  // namespace
