// The frame loop's text path: queued texts, deletes and clears reach the
// ticker; a ticker error stays inside DrawFrame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "channel/ipc_channel.h"
#include "channel/queued_message.h"
#include "plugin/process_state.h"
#include "plugin_test_support.h"

using namespace belumira;

namespace {

using plugintest::Rig;

// The video pointer is only an address with no texture behind it, so nothing on the tested path
// may dereference it.
HostVertex g_quad[4] = {};
HostTexture* const kVideo = reinterpret_cast<HostTexture*>(0x5000);

// Builds a queue record with its own copy of the text, terminator included: "spam" takes 5 units,
// 10 bytes. The text comes from malloc and the record from new, so each has to be disposed of in
// its own way. The tests hand the pointer to Push and do not touch it again.
QueuedMessage* Record(std::int32_t kind, const std::u16string& text, std::uint8_t priority) {
  auto* units = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(units, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return new QueuedMessage{kind, units, priority};
}

// Holds a plug-in that has been initialised and started, and takes it down in the reverse order.
// The rig outlives the plug-in, because the destructor's body runs before the members are
// destroyed.
struct Running {
  Rig rig;
  SMSTicker* plugin = nullptr;

  // EXPECT and not ASSERT: a fatal assertion returns from the function, which a constructor does
  // not allow. A failed start is reported and the test goes on.
  explicit Running(const char* logName) {
    rig.OpenLog(logName);
    plugin = new SMSTicker(rig.Platform());
    EXPECT_EQ(plugin->OnDXInit(), kHostOk);
    EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
  }
  ~Running() {
    plugin->OnStopEffect();
    plugin->OnDXClose();
    plugin->ReleasePlugin();
  }
  // Dereferences without a check, so it is only for tests whose channel has started.
  IPCChannel& Channel() { return *plugin->Channel(); }
  void Send(const std::u16string& text) { Channel().Push(TextQueue, Record(kKindShowText, text, 0)); }
  // Moves the fake clock on before drawing, so the frame sees the time as already passed. At a
  // frequency of 1000, 0.5 s adds 500 counts; 0.0 draws with no time passing.
  HostResult Frame(double seconds) {
    rig.ticks->counter += static_cast<std::int64_t>(seconds * rig.ticks->counterFrequency);
    return plugin->DrawFrame(kVideo, g_quad);
  }
  // Copies the texts in the ticker's own order, so a result stays valid when later frames change
  // the items.
  std::vector<std::u16string> OnScreen() {
    std::vector<std::u16string> out;
    for (const auto& item : plugin->TickerObject().Items()) out.emplace_back(item.text);
    return out;
  }
  long Count(const std::vector<std::string>& log, const std::string& line) {
    return std::count(log.begin(), log.end(), line);
  }
};

// A queued text that arrives while a new font is made waits in its queue
// and enters with that font.
TEST(SMSTickerText, AQueuedTextWaitsForTheFontBeingRebuilt) {
  Running run("text_font_rebuild.log");
  ASSERT_EQ(run.Frame(0.0), kHostOk);  // the first font
  // Asked for once the first font exists, so the text sent next meets a rebuild and not the first
  // start.
  run.plugin->TickerObject().SetFont(u"Tahoma", 30, 0, 0);
  run.Send(u"From the pipe");
  for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(run.Frame(0.01), kHostOk);
  const auto items = run.plugin->TickerObject().Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::u16string(items.front().text), u"From the pipe");
  // 30 points are 30 * 96 / 72 = 40 pixels, and the expected height is twice that. It shows that
  // the item was laid out with the new font.
  EXPECT_EQ(items.front().height, 80);  // 30 points at 96 dpi, box height 1
}

TEST(SMSTickerText, QueuedTextEntersAfterTheFirstTickerFrameAndIsDrawnInTheBox) {
  Running r("text_enters.log");
  r.Send(u"Hello pipe");
  EXPECT_EQ(r.Frame(0.02), kHostOk);  // no font before the first RenderTicker
  EXPECT_EQ(r.Channel().Count(TextQueue), 1u);
  EXPECT_TRUE(r.OnScreen().empty());
  EXPECT_EQ(r.Frame(0.02), kHostOk);
  EXPECT_EQ(r.Channel().Count(TextQueue), 0u);
  EXPECT_EQ(r.OnScreen(), std::vector<std::u16string>{u"Hello pipe"});

  auto& gpu = *r.rig.device->gpu;
  // Drops what the earlier frames recorded, so that the counts and index 0 below belong to the
  // next frame alone.
  gpu.textDraws.clear();
  gpu.spriteDraws.clear();
  r.Frame(0.5);
  ASSERT_EQ(gpu.textDraws.size(), 1u);
  EXPECT_EQ(gpu.textDraws[0].text, u"Hello pipe");
  // The text starts at the right edge, 800, and moves 20 pixels a second: 800 - 20 * 0.52 = 789.6.
  // Row 3, column 0 is the x translation.
  EXPECT_FLOAT_EQ(gpu.textDraws[0].transform.m[3][0], 800.0f - 20.0f * (0.02f + 0.5f))
      << "moved in its entry frame too";
  EXPECT_NE(gpu.textDraws[0].target, gpu.backBuffer->id) << "into the box texture";
  EXPECT_EQ(gpu.spriteDraws.back().target, gpu.backBuffer->id) << "box composited onto the host's target";
  EXPECT_EQ(gpu.renderTarget, gpu.backBuffer);
}

TEST(SMSTickerText, ARefusedTextStopsOnlyTheTextStep) {
  // The first frame makes the font and the second lets "first" in. At 20 pixels a second it moves
  // 0.4 pixels in a 0.02 s frame, so it stays near the edge for the whole test.
  Running r("text_refused.log");
  r.Frame(0.02);
  r.Send(u"first");
  r.Frame(0.02);
  ASSERT_EQ(r.OnScreen(), std::vector<std::u16string>{u"first"});
  // "first" still blocks the entry edge: "second" is refused frame after frame.
  r.Send(u"second");
  r.Channel().Push(ControlQueue, new QueuedMessage{kKindDetach, nullptr, 0});
  PictureBlock* block = NewPictureBlock(r.rig.pictureMemory);
  // One byte is enough, as the test checks only that the record leaves its queue, not that a
  // picture appears.
  block->size = 1;
  block->data = static_cast<std::uint8_t*>(std::malloc(1));
  r.Channel().Push(PictureQueue, new QueuedMessage{kKindShowPicture, block, 0});
  r.Frame(0.02);
  EXPECT_EQ(r.Channel().Count(ControlQueue), 0u) << "the window request passed the refused text";
  EXPECT_EQ(r.Channel().Count(TextQueue), 1u);
  r.Frame(0.02);
  EXPECT_EQ(r.Channel().Count(PictureQueue), 0u) << "and so did the picture, a frame later";
  EXPECT_EQ(r.Channel().Count(TextQueue), 1u);
  EXPECT_EQ(r.OnScreen(), std::vector<std::u16string>{u"first"});
}

TEST(SMSTickerText, DeleteRemovesShownAndQueuedCopiesAndClearEmptiesAll) {
  Running r("text_delete.log");
  r.Frame(0.02);
  r.Send(u"spam");
  r.Frame(0.02);
  r.Send(u"spam");
  r.Send(u"Spam");
  // Pushed last, with priority 1 against the texts' 0. One frame must remove both the copy on
  // screen and the queued one; the match is by exact case, so "Spam" survives.
  r.Channel().Push(TextQueue, Record(kKindDeleteText, u"spam", 1));
  r.Frame(0.02);
  EXPECT_TRUE(r.OnScreen().empty());
  EXPECT_EQ(r.Channel().Count(TextQueue), 1u) << "only the one that differs in case is left";
  // "Spam" needs a frame of its own: the one that carried out the delete left the screen empty.
  r.Frame(0.02);
  EXPECT_EQ(r.OnScreen(), std::vector<std::u16string>{u"Spam"});

  r.Send(u"later");
  // A clear carries no text. Unlike the delete it names nothing, so the shown "Spam" and the
  // queued "later" both go.
  r.Channel().Push(TextQueue, new QueuedMessage{kKindClearText, nullptr, 1});
  r.Frame(0.02);
  EXPECT_TRUE(r.OnScreen().empty());
  EXPECT_EQ(r.Channel().Count(TextQueue), 0u);
}

// A missing box picture fails every frame: DrawFrame still answers 0, draws
// the host's video, puts back the host's target and transforms, and logs the
// error once.
TEST(SMSTickerText, TickerErrorStaysInsideDrawFrameAndIsLoggedOnce) {
  Running r("text_error.log");
  auto& device = *r.rig.device;
  // A view with recognisable values, so the comparison after each frame can tell the host's matrix
  // from one the ticker has set.
  const gfx::Matrix4 hostView = gfx::Matrix4::OrthoLH(3.0f, 3.0f, 0.0f, 1.0f);
  device.view = hostView;
  r.plugin->TickerObject().SetBoxImage(u"C:\\no such picture.png");
  for (int i = 0; i < 5; ++i) {
    // Emptied each round, so the count of 1 below means one video draw per frame and not one in
    // total.
    device.calls.clear();
    EXPECT_EQ(r.Frame(0.02), kHostOk);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "DrawVideoQuad"), 1);
    EXPECT_EQ(device.gpu->renderTarget, device.gpu->backBuffer);
    EXPECT_EQ(device.view, hostView);
  }
  // The file now exists for the fake device, so the next frame succeeds and ends the first spell
  // of errors. The second missing path starts another: five failing frames, one good, one failing,
  // two log lines.
  device.gpu->files[u"C:\\no such picture.png"] = gfx::ImageInfo{32, 32, 1, 1, gfx::Format::A8R8G8B8};
  r.Frame(0.02);
  r.plugin->TickerObject().SetBoxImage(u"C:\\gone again.png");
  r.Frame(0.02);
  const auto log = r.rig.LogMessages();
  EXPECT_EQ(r.Count(log, "D3DXCreateTextureFromFile(D3DXCreateTextureFromFile) failed"), 2)
      << "once per spell of failing frames";
}

TEST(SMSTickerText, DeviceCloseLosesMessagesAndReInitKeepsWorking) {
  Running r("text_reinit.log");
  r.Frame(0.02);
  r.Send(u"before");
  r.Frame(0.02);
  ASSERT_EQ(r.OnScreen().size(), 1u);
  // Closes the device without stopping the effect, so the later OnDXInit has to be enough on its
  // own to bring the ticker back.
  EXPECT_EQ(r.plugin->OnDXClose(), kHostOk);
  EXPECT_TRUE(r.OnScreen().empty());
  EXPECT_EQ(r.Frame(0.02), kHostOk);  // no device: nothing drawn, nothing thrown
  EXPECT_EQ(r.plugin->OnDXInit(), kHostOk);
  r.Send(u"after");
  // Two frames again, as after the first start: the new device needs its font before the queued
  // text can enter.
  r.Frame(0.02);
  r.Frame(0.02);
  EXPECT_EQ(r.OnScreen(), std::vector<std::u16string>{u"after"});
}

TEST(SMSTickerText, WithoutAChannelTheTickerStillDraws) {
  Rig rig;
  // The platform has to be changed before the plug-in takes it over, so this test does the start
  // and the shutdown itself instead of using Running.
  PluginPlatform platform = rig.Platform();
  platform.makePipeServer = nullptr;  // the channel cannot start
  auto* plugin = new SMSTicker(std::move(platform));
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  EXPECT_EQ(plugin->Channel(), nullptr);
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_TRUE(plugin->TickerObject().HasFont());
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

TEST(SMSTickerText, FailedDeviceSetUpLeavesTheTickerWithoutTheDevice) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  // The ticker's first texture fails: the set-up fails as a whole.
  rig.wrapHook = [](fakes::FakeGraphicsDevice& d) { d.gpu->failing.insert("D3DXCreateTexture"); };
  EXPECT_EQ(plugin->OnDXInit(), kHostFail);
  EXPECT_FALSE(plugin->TickerObject().HasBoxObjects());
  EXPECT_FALSE(rig.deviceDestroyed) << "kept for the host's video";
  // No OnDXClose comes first, so the release alone has to destroy the device that was kept.
  plugin->ReleasePlugin();
  EXPECT_TRUE(rig.deviceDestroyed);
}

// OnDXInit twice without OnDXClose, the second failing: the ticker must not
// keep the first device's sprite, which the failed set-up has freed.
TEST(SMSTickerText, SecondDeviceInitDropsTheTickersHoldOnTheFirstDevice) {
  Running r("text_second_init.log");
  r.Frame(0.02);
  ASSERT_TRUE(r.plugin->TickerObject().HasFont());
  // Makes the second set-up fail after a first one that had already given the ticker its font.
  r.rig.viewportFails = true;
  EXPECT_EQ(r.plugin->OnDXInit(), kHostFail);
  EXPECT_FALSE(r.plugin->TickerObject().HasFont());
  EXPECT_FALSE(r.plugin->TickerObject().HasBoxObjects());
  // This text goes straight to the ticker, past the queue and the frame loop. It has to be
  // refused, as there is no font left to lay it out with.
  EXPECT_FALSE(r.plugin->TickerObject().AddMessage(u"from the settings page"));
}

}  // namespace
