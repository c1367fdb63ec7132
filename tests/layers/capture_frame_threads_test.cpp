// The capture callbacks on a streaming thread against the drawing thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "fakes/fake_capture_source.h"
#include "layers/capture_frame.h"
#include "live_frame_support.h"

using namespace belumira;

namespace {

// A device list whose first listing takes as long as the test says, as the
// system's enumeration can take seconds.
class SlowDevices : public fakes::FakeCaptureDevices {
 public:
  SlowDevices() : FakeCaptureDevices(1) {}
  std::int32_t Count() override {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_listed) {
      m_inside = true;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_release; });
      m_listed = true;
    }
    return FakeCaptureDevices::Count();
  }
  void WaitUntilInside() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_inside; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_release = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_inside = false, m_release = false, m_listed = false;
};

// The Camera page lists the devices (the first time, slowly) while the host
// stops the effect: the stop does not wait for the listing.
TEST(CameraLayerThreads, AStopDoesNotWaitForTheFirstDeviceListing) {
  auto devices = std::make_shared<SlowDevices>();
  CaptureFrame frame;
  frame.SetCaptureDevices(devices);
  std::thread page([&] { EXPECT_EQ(frame.DeviceCount(), 1); });
  devices->WaitUntilInside();
  auto stopped = std::async(std::launch::async, [&] { frame.StopForEffect(); });
  const bool stopReturned = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  devices->Release();
  page.join();
  stopped.wait();
  EXPECT_TRUE(stopReturned) << "the stop waited for the device listing";
}

TEST(CameraLayerThreads, EveryDrawnPictureIsOneWholeSample) {
  livetest::DeviceFixture rig;
  CaptureFrame frame;
  frame.CreateDeviceObjects(rig.Device());
  frame.DeviceIndex = 0;
  frame.SetCapture(std::make_unique<fakes::FakeCaptureSource>(0));

  CaptureFormat f;
  f.size = 40;
  f.width = 161;  // a padded stride
  f.height = 40;
  f.planes = 1;
  f.bitCount = 24;
  const std::size_t bytes = CapturePictureBytes(f);
  std::atomic<bool> done{false};

  std::thread streaming([&] {
    frame.OnFormat(0, static_cast<std::uint32_t>(bytes), &f);
    std::vector<std::uint8_t> rows(bytes);
    for (int k = 1; k <= 2000; ++k) {
      std::fill(rows.begin(), rows.end(), static_cast<std::uint8_t>(k));
      frame.OnSample(0, rows.data(), rows.size());
    }
    done = true;
  });

  int pictures = 0;
  for (int frames = 0; (!done.load() || pictures == 0) && frames < 200000; ++frames) {
    frame.Render(0.001f);
    auto texture = rig.LastTexture();
    if (!texture || texture->pixels.empty()) continue;
    const std::uint8_t first = texture->pixels[0];
    if (first == 0) continue;  // the texture before its first picture
    ++pictures;
    for (std::uint32_t y = 0; y < texture->desc.height; ++y)
      for (std::uint32_t x = 0; x < texture->desc.width; ++x)
        for (std::uint32_t b = 0; b < 3; ++b)
          ASSERT_EQ(livetest::DeviceFixture::Byte(*texture, x, y, b), first) << "torn at x " << x << " y " << y;
  }
  streaming.join();
  frame.Render(0.001f);
  EXPECT_GT(pictures, 0);
  EXPECT_EQ(rig.LastTexture()->pixels[0], static_cast<std::uint8_t>(2000 % 256));
}

}  // namespace
