// The camera layer's operations from two threads at once (the settings
// window's and the host's start/stop thread) while the drawing thread reads
// the state: one lock serialises them; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "fakes/fake_capture_source.h"
#include "layers/capture_frame.h"
#include "layers/live_frame_support.h"

namespace {

using namespace belumira;

TEST(CameraLayerThreads, OperationsFromTwoThreadsWhileTheDrawingThreadReadsTheState) {
  livetest::DeviceFixture device;
  auto devices = std::make_shared<fakes::FakeCaptureDevices>(2);
  CaptureFrame frame;
  frame.SetCaptureDevices(devices);
  frame.CreateDeviceObjects(device.Device());
  ASSERT_TRUE(frame.SelectDevice(0));
  std::atomic<bool> done{false};
  std::atomic<int> seen{0};
  std::thread drawing([&] {
    while (!done) {
      const std::int32_t state = frame.CaptureState();
      ASSERT_TRUE(state >= 0 && state <= 3);
      seen += state == 0;
      (void)frame.CaptureFlip();
    }
  });
  std::thread dialog([&] {
    for (int i = 0; i < 2000; ++i) {
      frame.SelectDevice(i % 2);
      frame.Start();
      frame.ToggleFlipX();
      frame.Pause();
    }
  });
  std::thread host([&] {
    for (int i = 0; i < 2000; ++i) {
      frame.StopForEffect();
      frame.ResumeAfterRestart();
      frame.Stop();
      frame.Start();
    }
  });
  dialog.join();
  host.join();
  done = true;
  drawing.join();
  // Whatever the interleaving, one capture exists and it is on one device.
  EXPECT_NE(devices->last, nullptr);
  EXPECT_TRUE(frame.DeviceIndex == 0 || frame.DeviceIndex == 1);
  EXPECT_EQ(devices->last->Position(), frame.DeviceIndex);
}

}  // namespace
