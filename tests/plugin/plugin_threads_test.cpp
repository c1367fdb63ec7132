// The host may switch the effect on and off on its UI thread while its
// drawing thread is inside DrawFrame: run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "channel/ipc_channel.h"
#include "channel/wire_encoder.h"
#include "layers/capture_rows.h"
#include "plugin/camera_callbacks.h"
#include "plugin/process_state.h"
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
    rig.pipes->Add(fakes::FakePipeClient{
        {std::vector<std::uint8_t>(key.begin(), key.end()), enc.Text("round"), enc.Detach(), enc.Clear()}, true});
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

// A settings window whose calls may come from any thread, as the real
// sheet's: it counts what it is asked, nothing more.
struct SharedDialogCounts {
  std::atomic<int> made{0};
  std::atomic<int> deleted{0};
  std::atomic<int> loopLastCalls{0};
};

class ThreadSafeDialog : public SettingsDialog {
 public:
  explicit ThreadSafeDialog(std::shared_ptr<SharedDialogCounts> counts) : m_counts(std::move(counts)) {
    ++m_counts->made;
  }
  ~ThreadSafeDialog() override { ++m_counts->deleted; }
  void* Create() override {
    m_window = reinterpret_cast<void*>(0x7000);
    return m_window;
  }
  bool HasWindow() const override { return m_window != nullptr; }
  Destroy DestroyWindow() override {
    m_window = nullptr;
    return Destroy::kDone;
  }
  void SetLoopLastEnabled(bool enabled) override {
    m_loopLast = enabled;
    ++m_counts->loopLastCalls;
  }

 private:
  std::shared_ptr<SharedDialogCounts> m_counts;
  void* m_window = nullptr;
  bool m_loopLast = true;
};

// The host's UI thread asks for settings windows while another thread makes
// the first start: the start must never reach a dialog the UI thread is
// replacing (ThreadSanitizer reports the shared pointer otherwise).
TEST(PluginThreads, SettingsWindowRequestsWhileTheFirstStartRuns) {
  plugintest::Rig rig;
  rig.OpenLog("threads_dialog_start.log");
  auto counts = std::make_shared<SharedDialogCounts>();
  for (int round = 0; round < 20; ++round) {
    PluginPlatform platform = rig.Platform();
    platform.makeSettingsDialog = [counts](const DialogObjects&) {
      return std::unique_ptr<SettingsDialog>(std::make_unique<ThreadSafeDialog>(counts));
    };
    auto* plugin = new SMSTicker(std::move(platform));
    HostWindow window = nullptr;
    ASSERT_EQ(plugin->ProvideSettingsWindow(&window), kHostOk);
    std::atomic<bool> started{false};
    std::thread ui([&] {
      while (!started) {
        HostWindow again = nullptr;
        if (plugin->ProvideSettingsWindow(&again) != kHostOk) ADD_FAILURE() << "a settings window failed";
      }
      HostWindow last = nullptr;
      if (plugin->ProvideSettingsWindow(&last) != kHostOk) ADD_FAILURE() << "a settings window failed";
    });
    EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
    started = true;
    ui.join();
    EXPECT_EQ(plugin->OnStopEffect(), kHostOk);
    plugin->ReleasePlugin();
    // Every dialog made is deleted once, the last one by the release.
    EXPECT_EQ(counts->made.load(), counts->deleted.load());
  }
  EXPECT_GT(counts->loopLastCalls.load(), 0);
}

// DirectShow's streaming thread calls the camera callbacks whenever it
// likes, also while a release clears the camera frame they reach: a
// callback finds the frame or none, never a frame going away under it.
TEST(PluginThreads, CameraCallbacksWhileThePlugInIsReleased) {
  plugintest::Rig rig;
  rig.OpenLog("threads_camera_callbacks.log");
  std::atomic<bool> done{false};
  std::atomic<long> calls{0};
  std::thread streaming([&] {
    CaptureFormat format{};
    format.size = sizeof format;
    format.width = 4;
    format.height = 2;
    format.planes = 1;
    format.bitCount = 32;
    std::uint8_t rows[4 * 2 * 4] = {};
    while (!done) {
      CameraFormatCallback(0, sizeof rows, &format);
      CameraSampleCallback(0, rows, sizeof rows);
      ++calls;
    }
  });
  for (int round = 0; round < 50; ++round) {
    auto* plugin = new SMSTicker(rig.Platform());
    const long seen = calls;
    while (calls < seen + 2) std::this_thread::yield();
    plugin->ReleasePlugin();
  }
  done = true;
  streaming.join();
  EXPECT_EQ(Process().CameraFrameGlobal.load(), nullptr);
}

// A pipe thread inside a read (or a decode) that does not come back: the
// release waits for it at most IPCChannel::kStopWaitMs, then leaves it to
// finish alone with its channel, our code pinned, and the channel goes once
// the read has ended.
TEST(PluginThreads, ReleaseLeavesAStuckPipeThreadToFinishAlone) {
  plugintest::Rig rig;
  rig.OpenLog("threads_stuck_pipe.log");
  std::atomic<int> pins{0};
  PluginPlatform platform = rig.Platform();
  platform.layers.pinCode = [&pins] { ++pins; };
  auto* plugin = new SMSTicker(platform);
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  auto& script = *rig.pipes;
  {
    std::lock_guard<std::mutex> guard(script.lock);
    script.readsStick = true;
  }
  const wire::KeyBlock key{};
  script.Add(fakes::FakePipeClient{{std::vector<std::uint8_t>(key.begin(), key.end())}, true});
  const auto within = [&script](std::chrono::seconds bound, auto condition) {
    std::unique_lock<std::mutex> guard(script.lock);
    return script.changed.wait_for(guard, bound, condition);
  };
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return script.stuckReads == 1; }));

  std::atomic<bool> released{false};
  std::thread releasing([plugin, &released] {
    plugin->ReleasePlugin();
    released = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(IPCChannel::kStopWaitMs * 5);
  while (!released && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(released.load()) << "the release waited for the stuck read";
  EXPECT_EQ(pins.load(), released ? 1 : 0);

  // The read comes back: the thread ends and takes its channel with it (and
  // a release still waiting returns).
  {
    std::lock_guard<std::mutex> guard(script.lock);
    script.stuckReadsEnd = true;
  }
  script.changed.notify_all();
  releasing.join();
  EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return script.destroyed == IPCChannel::kMaxSenders; }));
  const auto messages = rig.LogMessages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "Comunication channel thread still running at stop: left to finish alone, threads 0x00000001"),
            messages.end());
  EXPECT_EQ(rig.pictureMemory.Live(), 0u);
}

}  // namespace
