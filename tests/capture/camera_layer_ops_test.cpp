// The camera layer's capture operations over fake devices: selecting,
// starting, pausing, stopping, the flips, and the effect's stop and restart.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/fake_capture_source.h"
#include "layers/capture_frame.h"
#include "layers/live_frame_support.h"

namespace {

using namespace belumira;

using fakes::FakeCaptureDevices;

// Drives a CaptureFrame over two fake devices and follows what each operation does to its open
// capture. Selecting a device opens a capture, seen through devices->last, which is null when
// there is none; start, pause, stop and the flips then act on it. The effect's stop records the
// state in m_savedState before stopping, and the restart reads it back. States are numbers: 0
// running, 1 paused, 2 stopped, 3 closed.
void NoFormat(std::int32_t, std::uint32_t, const void*) {}
void NoSample(std::int32_t, const std::uint8_t*, std::uint32_t) {}

class CameraOps : public testing::Test, public livetest::DeviceFixture {
 protected:
  CameraOps() : devices(std::make_shared<FakeCaptureDevices>(2)) {
    frame.SetCaptureDevices(devices);
    // Start and Pause do nothing until the frame has the host's device.
    frame.CreateDeviceObjects(Device());
  }
  FakeCaptureDevices::Capture* Capture() { return devices->last; }

  std::shared_ptr<FakeCaptureDevices> devices;
  CaptureFrame frame{CaptureCallbacks{&NoFormat, &NoSample}};
};

TEST_F(CameraOps, SelectOutOfRangeFailsAndLeavesTheRunningCameraAlone) {
  ASSERT_TRUE(frame.SelectDevice(0));
  frame.Start();
  auto* running = Capture();
  // With two devices the valid positions are 0 and 1, so 2 is the first one past the end.
  for (std::int32_t position : {-1, 2, 100}) {
    EXPECT_FALSE(frame.SelectDevice(position)) << position;
    EXPECT_EQ(Capture(), running);
    EXPECT_EQ(frame.CaptureState(), 0);
    EXPECT_EQ(frame.DeviceIndex, 0);
  }
}

TEST_F(CameraOps, NoDeviceListRefusesEverySelection) {
  CaptureFrame lonely;
  EXPECT_EQ(lonely.DeviceCount(), 0);
  EXPECT_FALSE(lonely.SelectDevice(0));
  EXPECT_EQ(lonely.DeviceIndex, -1);
}

TEST_F(CameraOps, SelectingADeviceInUseLeavesTheLayerWithoutCapture) {
  ASSERT_TRUE(frame.SelectDevice(0));
  devices->inUse[1] = true;  // taken by another capture
  EXPECT_FALSE(frame.SelectDevice(1));
  // Unlike a position out of range, a refused device costs the layer the capture it had.
  EXPECT_EQ(frame.CaptureState(), 3);
  EXPECT_EQ(Capture(), nullptr);
  // The flips need a capture, not only a position.
  frame.ToggleFlipX();
  frame.ToggleFlipY();
  EXPECT_EQ(frame.FlipX, 0);
  EXPECT_EQ(frame.FlipY, 0);
  frame.Start();  // nothing to start
  EXPECT_EQ(frame.CaptureState(), 3);
}

TEST_F(CameraOps, ChoosingAnotherDeviceKeepsARunningCameraRunning) {
  ASSERT_TRUE(frame.SelectDevice(0));
  frame.Start();
  ASSERT_TRUE(frame.SelectDevice(1));
  ASSERT_NE(Capture(), nullptr);
  EXPECT_EQ(Capture()->Position(), 1);
  // No second Start was made: the selection itself carries the running state over.
  EXPECT_EQ(frame.CaptureState(), 0);
  EXPECT_EQ(frame.DeviceIndex, 1);
  EXPECT_FALSE(devices->inUse[0]);  // the old graph is gone
  // The frame's own callbacks go to every capture it opens.
  EXPECT_EQ(Capture()->callbacks.format, &NoFormat);
  EXPECT_EQ(Capture()->callbacks.sample, &NoSample);
}

TEST_F(CameraOps, ReselectingThePausedDeviceRebuildsItPaused) {
  ASSERT_TRUE(frame.SelectDevice(0));
  frame.Start();
  frame.Pause();
  // The position stays 0, so the count of opened captures is what tells a rebuild from a kept
  // capture.
  const int opened = devices->opened;
  ASSERT_TRUE(frame.SelectDevice(0));
  EXPECT_EQ(devices->opened, opened + 1);  // a new capture, not the old one kept
  EXPECT_EQ(frame.CaptureState(), 1);
}

TEST_F(CameraOps, StartAndPauseNeedTheHostsDeviceStopDoesNot) {
  ASSERT_TRUE(frame.SelectDevice(0));
  frame.Start();
  frame.ReleaseDeviceObjects();  // OnDXClose
  frame.Pause();
  // The pause was ignored, so the camera still runs.
  EXPECT_EQ(frame.CaptureState(), 0);
  // A stopped effect must not leave the graph running after OnDXClose.
  frame.StopForEffect();
  EXPECT_EQ(frame.CaptureState(), 2);
  // The state before the stop, not the 2 it ended in.
  EXPECT_EQ(frame.m_savedState, 0);
  frame.Start();
  EXPECT_EQ(frame.CaptureState(), 2);
  frame.CreateDeviceObjects(Device());
  frame.Start();
  EXPECT_EQ(frame.CaptureState(), 0);
}

TEST_F(CameraOps, FlipsFollowTheLayerFlagsIntoEveryNewCapture) {
  ASSERT_TRUE(frame.SelectDevice(0));
  frame.ToggleFlipX();
  frame.ToggleFlipY();
  // X alone gives 4 and Y alone 6; together 4 ^ 6 = 2.
  EXPECT_EQ(frame.CaptureFlip(), 2);
  EXPECT_EQ(frame.FlipX, 1);
  EXPECT_EQ(frame.FlipY, 1);
  ASSERT_TRUE(frame.SelectDevice(1));
  // The new capture starts from the layer's FlipX and FlipY, both 1, not from 0.
  EXPECT_EQ(frame.CaptureFlip(), 2);
  frame.ToggleFlipY();
  EXPECT_EQ(frame.CaptureFlip(), 4);
}

struct RestartCase {
  const char* name;
  std::int32_t before;  // state at the effect's stop
  std::int32_t after;   // state after the restart
};

class EffectRestart : public CameraOps, public testing::WithParamInterface<RestartCase> {};

TEST_P(EffectRestart, ResumesAsItWas) {
  const RestartCase& c = GetParam();
  ASSERT_TRUE(frame.SelectDevice(1));
  if (c.before != 3) frame.Start();
  if (c.before == 1) frame.Pause();
  if (c.before == 2) frame.Stop();
  ASSERT_EQ(frame.CaptureState(), c.before);
  frame.StopForEffect();
  EXPECT_EQ(frame.m_savedState, c.before);
  // Stopped and closed are both allowed here, because a camera that was never started has no graph
  // to stop.
  EXPECT_NE(frame.CaptureState(), 0);
  EXPECT_NE(frame.CaptureState(), 1);
  frame.ResumeAfterRestart();
  EXPECT_EQ(frame.CaptureState(), c.after);
  // The restart uses the saved state up: 3 stands for nothing to resume.
  EXPECT_EQ(frame.m_savedState, 3);
  EXPECT_EQ(frame.DeviceIndex, 1);
}

// Only running and paused come back as they were; a camera already stopped ends closed at 3, as
// does one never started.
INSTANTIATE_TEST_SUITE_P(Table, EffectRestart,
                         testing::Values(RestartCase{"running", 0, 0}, RestartCase{"paused", 1, 1},
                                         RestartCase{"stopped", 2, 3}, RestartCase{"closed", 3, 3}),
                         [](const testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

TEST_F(CameraOps, RestartWithoutADeviceDoesNothing) {
  frame.StopForEffect();
  EXPECT_EQ(frame.m_savedState, 3);
  frame.ResumeAfterRestart();
  // With nothing saved, the restart opens no capture.
  EXPECT_EQ(devices->opened, 0);
  EXPECT_EQ(frame.DeviceIndex, -1);
}

}  // namespace
