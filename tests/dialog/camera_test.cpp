// The Camera page's logic on fake controls and a real camera layer over fake
// capture devices.
#include "dialog/camera_logic.h"

#include <gtest/gtest.h>

#include <memory>

#include "dialog/fake_page_controls.h"
#include "dialog/resource_ids.h"
#include "fakes/fake_capture_source.h"
#include "layers/image_frame.h"
#include "layers/layer_order.h"
#include "layers/live_frame_support.h"

using namespace belumira;

namespace {
using dialogtest::FakeControls;
using fakes::FakeCaptureDevices;

// These tests look at the layer's state and not at the frames it passes on, so both callbacks drop
// what they are given.
void NoFormat(std::int32_t, std::uint32_t, const void*) {}
void NoSample(std::int32_t, const std::uint8_t*, std::uint32_t) {}

// The page logic is built from frame and invZOrder, so both are declared before it and outlive it.
// Each test gets a fresh layer with neither capture devices nor a host device; it adds the ones it
// needs through the two With helpers before the first Refresh or click.
struct CameraPage : ::testing::Test, livetest::DeviceFixture {
  std::shared_ptr<FakeCaptureDevices> devices = std::make_shared<FakeCaptureDevices>(2);
  CaptureFrame frame{CaptureCallbacks{&NoFormat, &NoSample}};
  std::atomic<std::int32_t> invZOrder{0};
  CameraLogic page{frame, invZOrder};
  FakeControls controls;

  void WithDevices() { frame.SetCaptureDevices(devices); }
  // Kept apart from WithDevices so that a test can leave out the host's device alone and see what
  // Play does then.
  void WithHostDevice() { frame.CreateDeviceObjects(Device()); }
  void Click(int id) { page.OnClick(controls, id); }
  // The check changes before the click is delivered, so a handler that reads the box during
  // OnClick finds the new value.
  void Toggle(int id) {
    controls.Toggle(id);
    Click(id);
  }
  // OnDeviceChanged gets no index and has to find the selection in the controls, so the selection
  // is made first. The fake list turns an index outside its entries into -1, so a Refresh must
  // have filled the list before Pick(1) can mean the second device.
  void Pick(int index) {
    controls.SelectListItem(IDC_CAMERA_DEVICE, index);
    page.OnDeviceChanged(controls);
  }
};

// With a host device but no capture devices, every action on the page has to leave the layer as it
// was. State 3 is also what a capture that is made but not yet built reports, so it does not by
// itself tell the two cases apart; the device index of -1 does.
TEST_F(CameraPage, WithoutDevicesTheBoxStaysEmptyAndTheButtonsDoNothing) {
  WithHostDevice();
  // An old entry is planted so that Refresh has to clear the list; merely adding nothing to it
  // would fail the next check.
  controls.lists[IDC_CAMERA_DEVICE] = {u"stale"};
  page.Refresh(controls);
  EXPECT_TRUE(controls.lists[IDC_CAMERA_DEVICE].empty());
  EXPECT_EQ(controls.SelectedListItem(IDC_CAMERA_DEVICE), -1);
  // Asked with count, because operator[] would insert an entry of 0 and hide whether the height
  // was ever set.
  EXPECT_EQ(controls.dropDownHeights.count(IDC_CAMERA_DEVICE), 0u);
  for (int id : {IDC_CAMERA_PLAY, IDC_CAMERA_PAUSE, IDC_CAMERA_STOP}) Click(id);
  // The toggles do set the fake's check boxes, so the boxes and the layer disagree until the
  // second Refresh below takes the value from the layer.
  Toggle(IDC_CAMERA_FLIP_X);
  Toggle(IDC_CAMERA_FLIP_Y);
  EXPECT_EQ(frame.FlipX.load(), 0);
  EXPECT_EQ(frame.FlipY.load(), 0);
  EXPECT_EQ(frame.CaptureState(), 3);
  EXPECT_EQ(frame.DeviceIndex.load(), -1);
  // The next refresh shows the flips as they are.
  page.Refresh(controls);
  EXPECT_FALSE(controls.checks[IDC_CAMERA_FLIP_X]);
}

// Refresh selects entry 0 and makes a capture for it, but the device's start count stays 0 until
// Play. After Play, a second Refresh must neither open a device again nor disturb the running
// state.
TEST_F(CameraPage, TheFirstDisplaySelectsTheFirstDeviceWithoutStartingIt) {
  WithDevices();
  WithHostDevice();
  page.Refresh(controls);
  EXPECT_EQ(controls.lists[IDC_CAMERA_DEVICE], (std::vector<std::u16string>{u"Fake camera 1", u"Fake camera 2"}));
  EXPECT_EQ(controls.dropDownHeights[IDC_CAMERA_DEVICE], 500);
  EXPECT_EQ(controls.SelectedListItem(IDC_CAMERA_DEVICE), 0);
  EXPECT_EQ(frame.DeviceIndex.load(), 0);
  ASSERT_NE(devices->last, nullptr);
  EXPECT_EQ(devices->last->starts, 0);
  EXPECT_EQ(frame.CaptureState(), 3);  // made, not built
  // A second display with a capture that is made keeps it.
  const int opened = devices->opened;
  Click(IDC_CAMERA_PLAY);
  EXPECT_EQ(frame.CaptureState(), 0);
  page.Refresh(controls);
  EXPECT_EQ(devices->opened, opened);
  EXPECT_EQ(frame.CaptureState(), 0);
}

// Walks through the state numbers: 0 after Play, 1 after Pause, 2 after Stop. A stopped capture
// (2) thus differs from one that was made and never built (3).
TEST_F(CameraPage, PlayPauseStopAndAnotherDeviceWhileRunning) {
  WithDevices();
  WithHostDevice();
  page.Refresh(controls);
  Click(IDC_CAMERA_PLAY);
  EXPECT_EQ(frame.CaptureState(), 0);
  Click(IDC_CAMERA_PAUSE);
  EXPECT_EQ(frame.CaptureState(), 1);
  // Play again before the change of device, so that the change is made from the running state and
  // must carry it over to the second device.
  Click(IDC_CAMERA_PLAY);
  Pick(1);
  EXPECT_EQ(frame.DeviceIndex.load(), 1);
  ASSERT_NE(devices->last, nullptr);
  EXPECT_EQ(devices->last->Position(), 1);
  EXPECT_EQ(frame.CaptureState(), 0);  // still running, from the second device
  // Picking the selected device again rebuilds nothing.
  const int opened = devices->opened;
  Pick(1);
  EXPECT_EQ(devices->opened, opened);
  // Stop comes after the repeated pick, which shows that the capture kept by that pick still obeys
  // the buttons.
  Click(IDC_CAMERA_STOP);
  EXPECT_EQ(frame.CaptureState(), 2);
}

// Refresh can list and select a device without the host's device, but Play cannot build the
// capture yet, so the state stays at 3.
TEST_F(CameraPage, PlayBeforeTheHostsDeviceChangesNothing) {
  WithDevices();
  page.Refresh(controls);
  Click(IDC_CAMERA_PLAY);
  EXPECT_EQ(frame.CaptureState(), 3);
}

// The two flags are stored one by one but reach the capture as a single combined value: X alone
// gives 4, and X with Y gives 2. The value is therefore not a sum of the flags, and the second
// toggle has to replace it.
TEST_F(CameraPage, FlipsWithACapture) {
  WithDevices();
  WithHostDevice();
  page.Refresh(controls);
  Toggle(IDC_CAMERA_FLIP_X);
  EXPECT_EQ(frame.FlipX.load(), 1);
  EXPECT_EQ(frame.CaptureFlip(), 4);
  Toggle(IDC_CAMERA_FLIP_Y);
  EXPECT_EQ(frame.FlipY.load(), 1);
  EXPECT_EQ(frame.CaptureFlip(), 2);
  page.Refresh(controls);
  EXPECT_TRUE(controls.checks[IDC_CAMERA_FLIP_X]);
  EXPECT_TRUE(controls.checks[IDC_CAMERA_FLIP_Y]);
}

// Compares the drawing order before and after instead of naming which layer is in front by
// default. One click must swap back and front, and a second must bring invZOrder from 1 back to 0.
// No capture is needed, since only the order of the two layers is examined.
TEST_F(CameraPage, BringToFrontTwiceRestoresTheOrder) {
  ImageFrame image;
  const LayerPair normal = DrawOrder(invZOrder.load(), &frame, &image);
  // The box's own state is never read: a stale check mark changes nothing.
  controls.checks[IDC_CAMERA_FRONT] = false;
  Click(IDC_CAMERA_FRONT);
  EXPECT_EQ(invZOrder.load(), 1);
  const LayerPair swapped = DrawOrder(invZOrder.load(), &frame, &image);
  EXPECT_EQ(swapped.back, normal.front);
  EXPECT_EQ(swapped.front, normal.back);
  // Refresh takes the check from invZOrder, which is 1 here, and so corrects the stale false set
  // above.
  page.Refresh(controls);
  EXPECT_TRUE(controls.checks[IDC_CAMERA_FRONT]);
  Click(IDC_CAMERA_FRONT);
  EXPECT_EQ(invZOrder.load(), 0);
  EXPECT_EQ(DrawOrder(invZOrder.load(), &frame, &image).back, normal.back);
}

TEST_F(CameraPage, SlidersAndAspect) {
  // 0.29f x 100 is just under 29 and is cut off rather than rounded, so the trackbar shows 28.
  frame.HPos = 0.29f;
  page.Refresh(controls);
  EXPECT_EQ(controls.positions[IDC_CAMERA_HPOS], 28);
  EXPECT_EQ(controls.ranges[IDC_CAMERA_ALPHA], std::make_pair(0, 100));
  controls.Move(IDC_CAMERA_ALPHA, 30);
  page.OnTrackbar(controls, IDC_CAMERA_ALPHA);
  EXPECT_EQ(frame.Alpha.load(), 0.30f);
  // From here width and height are tied: moving the height to 25 must also write 0.25 to the width
  // and move the width's trackbar to 25.
  Toggle(IDC_CAMERA_ASPECT);
  EXPECT_EQ(frame.Aspect.load(), 1);
  controls.Move(IDC_CAMERA_HEIGHT, 25);
  page.OnTrackbar(controls, IDC_CAMERA_HEIGHT);
  EXPECT_EQ(frame.Height.load(), 0.25f);
  EXPECT_EQ(frame.Width.load(), 0.25f);
  EXPECT_EQ(controls.positions[IDC_CAMERA_WIDTH], 25);
}

// The buttons show the state in force, each with its own name and tooltip.
TEST_F(CameraPage, TheButtonsShowTheCapturesState) {
  WithDevices();
  WithHostDevice();
  page.Refresh(controls);
  EXPECT_EQ(controls.texts[IDC_CAMERA_STOP], u"Stop");
  EXPECT_EQ(controls.texts[IDC_CAMERA_PLAY], u"Play");
  EXPECT_EQ(controls.texts[IDC_CAMERA_PAUSE], u"Pause");
  // Chosen by the first display, not played: stopped.
  EXPECT_TRUE(controls.pushed[IDC_CAMERA_STOP]);
  EXPECT_FALSE(controls.pushed[IDC_CAMERA_PLAY]);
  struct Step {
    int click;
    bool stop, play, pause;
    const char16_t* now;
  };
  // The steps run in order on one capture, each starting from the state the one before left. No
  // Refresh comes between them, so OnClick itself must update the buttons and tooltips.
  const Step steps[] = {{IDC_CAMERA_PLAY, false, true, false, u"(now: playing)"},
                        {IDC_CAMERA_PAUSE, false, false, true, u"(now: paused)"},
                        {IDC_CAMERA_STOP, true, false, false, u"(now: stopped)"}};
  for (const Step& step : steps) {
    Click(step.click);
    EXPECT_EQ(controls.pushed[IDC_CAMERA_STOP], step.stop) << step.click;
    EXPECT_EQ(controls.pushed[IDC_CAMERA_PLAY], step.play) << step.click;
    EXPECT_EQ(controls.pushed[IDC_CAMERA_PAUSE], step.pause) << step.click;
    // Play's tooltip is read after each click, also after Pause and Stop: it names the capture's
    // present state and not only what its own button does.
    EXPECT_EQ(controls.tooltips[IDC_CAMERA_PLAY], std::u16string(u"Play the camera ") + step.now);
  }
  EXPECT_NE(controls.tooltips[IDC_CAMERA_PLAY], controls.tooltips[IDC_CAMERA_PAUSE]);
}

// With no capture, none of the three is pushed, not even Stop, unlike a device that is selected
// but not yet played, which shows as stopped.
TEST_F(CameraPage, WithoutADeviceNoStateIsShown) {
  page.Refresh(controls);
  for (int id : {IDC_CAMERA_STOP, IDC_CAMERA_PLAY, IDC_CAMERA_PAUSE}) EXPECT_FALSE(controls.pushed[id]) << id;
  EXPECT_EQ(controls.tooltips[IDC_CAMERA_PLAY], u"Play the camera (now: no camera open)");
}

}  // namespace
