// The frame loop's control step: attach and detach requests for the movie
// window, one record a frame, from the channel's ControlQueue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "channel/ipc_channel.h"
#include "fakes/fake_window_copy.h"
#include "plugin/plugin_test_support.h"

using namespace belumira;

namespace {

HostVertex g_quad[4] = {};
constexpr std::uint32_t kWindow = 0x00C0FFEEu;

// Takes the plug-in through the host's start sequence before each test and back through stop,
// close and release after it. The release comes before the members are destroyed, which matters
// because the platform's lambdas point into the rig and this fixture.
class MovieControl : public testing::Test {
 protected:
  void SetUp() override {
    PluginPlatform platform = rig.Platform();
    // The plug-in owns the fake it gets here; the fixture keeps a plain pointer to look inside it,
    // valid while the plug-in holds the fake.
    platform.makeWindowCopy = [this] {
      auto copy = std::make_unique<fakes::FakeWindowCopy>();
      copy->AddWindow(kWindow, 800, 600, 0x00112233u);
      windows = copy.get();
      return std::unique_ptr<WindowCopy>(std::move(copy));
    };
    plugin = new SMSTicker(std::move(platform));
    ASSERT_EQ(plugin->OnDXInit(), kHostOk);
    ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
    ASSERT_NE(plugin->Channel(), nullptr);
  }
  void TearDown() override {
    plugin->OnStopEffect();
    plugin->OnDXClose();
    plugin->ReleasePlugin();
  }

  // Hands a heap record to the channel and does not free it here. The handle is copied into its
  // own malloc block; a null handle makes a record without a payload.
  void Push(std::int32_t kind, const std::uint32_t* handle, std::uint8_t priority = 0) {
    auto* record = new QueuedMessage;
    record->kind = kind;
    record->priority = priority;
    if (handle != nullptr) {
      record->payload = std::malloc(sizeof *handle);
      std::memcpy(record->payload, handle, sizeof *handle);
    }
    plugin->Channel()->Push(ControlQueue, record);
  }
  void Frame() {
    // Moves the fake clock on by a sixtieth of a second, as time stands still in the fake
    // otherwise.
    rig.ticks->counter += rig.ticks->counterFrequency / 60;
    ASSERT_EQ(plugin->DrawFrame(nullptr, g_quad), kHostOk);
  }

  plugintest::Rig rig;
  SMSTicker* plugin = nullptr;
  fakes::FakeWindowCopy* windows = nullptr;
};

TEST_F(MovieControl, AttachAndDetachOneRecordAFrame) {
  Push(kKindAttach, &kWindow);
  Push(kKindDetach, nullptr);
  Frame();
  EXPECT_EQ(windows->attached, kWindow);
  EXPECT_EQ(plugin->Channel()->Count(ControlQueue), 1u);
  Frame();
  EXPECT_EQ(windows->attached, 0u);
  EXPECT_EQ(plugin->Channel()->Count(ControlQueue), 0u);
}

TEST_F(MovieControl, ATextQueuedFirstGoesOneFrameAheadOfTheAttach) {
  Frame();  // the ticker makes its font at its first frame
  static const char16_t kText[] = u"hello";
  auto* text = new QueuedMessage;
  text->kind = kKindShowText;
  text->payload = std::malloc(sizeof kText);
  std::memcpy(text->payload, kText, sizeof kText);
  plugin->Channel()->Push(TextQueue, text);
  Push(kKindAttach, &kWindow);
  // The one-record limit spans both queues: this frame takes the text and leaves the attach for
  // the next.
  Frame();
  EXPECT_EQ(plugin->Channel()->Count(TextQueue), 0u);
  EXPECT_EQ(windows->attached, 0u);
  Frame();
  EXPECT_EQ(windows->attached, kWindow);
}

TEST_F(MovieControl, BadHandlesAndMissingPayloadsAreDroppedWithTheirRecords) {
  Push(kKindAttach, &kWindow);
  const std::uint32_t bogus = 0xDEADBEEFu;
  Push(kKindAttach, &bogus);
  Push(kKindAttach, nullptr);
  Push(7, &kWindow);  // a kind the queue should not hold
  // One frame for each record. The first attaches; then come a handle the fake does not know, a
  // missing payload and a wrong kind with a good handle.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_EQ(windows->attached, kWindow);  // the earlier window stays
  EXPECT_EQ(plugin->Channel()->Count(ControlQueue), 0u);
}

TEST_F(MovieControl, APriorityRecordIsReleasedNotTheFrontOne) {
  Push(kKindAttach, &kWindow);
  Push(kKindDetach, nullptr, 1);  // taken out ahead of the attach
  Frame();
  EXPECT_EQ(windows->attached, 0u);
  // If the front record were released instead of the one taken, the attach would be lost and the
  // second frame would detach again.
  EXPECT_EQ(plugin->Channel()->Count(ControlQueue), 1u);  // the attach still waits
  Frame();
  EXPECT_EQ(windows->attached, kWindow);
  EXPECT_EQ(plugin->Channel()->Count(ControlQueue), 0u);
}

TEST_F(MovieControl, TheAttachedWindowIsCopiedAndDrawnInTheFrameLoop) {
  Push(kKindAttach, &kWindow);
  for (int i = 0; i < 4; ++i) {
    Frame();
    // Without this wait all four frames could pass before a copy is ready to draw.
    plugin->MovieFrame().WaitForCopy();  // the copy runs on the layer's worker
  }
  EXPECT_GE(windows->copies, 1);
  ASSERT_FALSE(rig.device->gpu->spriteDraws.empty());
}

}  // namespace
