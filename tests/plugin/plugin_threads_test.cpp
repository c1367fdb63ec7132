// The host may switch the effect on and off on its UI thread while its
// drawing thread is inside DrawFrame: run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "channel/wire_encoder.h"
#include "plugin/plugin_globals.h"
#include "plugin_test_support.h"

using namespace belumira;

namespace {

HostVertex g_quad[4] = {};
HostTexture* const kVideo = reinterpret_cast<HostTexture*>(0x5000);

TEST(PluginThreads, StartAndStopOnOneThreadWhileFramesRunOnAnother) {
  plugintest::Rig rig;
  rig.OpenLog("threads_start_stop.log");
  auto* plugin = new SMSTicker(rig.Platform());
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::thread drawing([&] {
    while (!done) {
      if (plugin->DrawFrame(kVideo, g_quad) != kHostOk) ADD_FAILURE() << "a frame failed";
      ++frames;
    }
  });
  for (int round = 0; round < 40; ++round) {
    // A sender per round, so the queues fill while frames take from them.
    wire::KeyBlock key{};
    key[0] = static_cast<std::uint8_t>(round);
    WireEncoder enc(key);
    rig.pipes->Add(fakes::FakePipeClient{{std::vector<std::uint8_t>(key.begin(), key.end()), enc.Text("round"),
                                          enc.Detach(), enc.Clear()},
                                         true});
    EXPECT_EQ(plugin->OnStopEffect(), kHostOk);
    EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
    // Let some frames run against this channel.
    const int seen = frames;
    while (frames < seen + 3) std::this_thread::yield();
  }
  done = true;
  drawing.join();
  EXPECT_GT(frames.load(), 40);
  EXPECT_EQ(plugin->OnStopEffect(), kHostOk);
  EXPECT_EQ(plugin->OnDXClose(), kHostOk);
  plugin->ReleasePlugin();
  EXPECT_EQ(rig.pictureMemory.Live(), 0u);
}

}  // namespace
