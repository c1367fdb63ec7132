// The capture state machine over a recording fake graph: the state table,
// builds that fail at each step, a teardown that always completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "capture/camera_capture.h"
#include "fake_capture_graph.h"

namespace {

using namespace belumira;

using belumira::CameraCapture;
using capturetest::FakeCaptureGraph;
using capturetest::GraphWorld;

// Runs a CameraCapture over fake graphs that log their calls in the fixture's GraphWorld, then
// judges it by its state, the logged calls and the device's inUse flag. The states appear as
// numbers: 0 running, 1 paused, 2 stopped, 3 closed. A test makes a capture, brings it to a state,
// may clear the log or name a step that fails or raises, and then performs the operation under
// test. The graphs of one test share one world, so counts run on across rebuilds.
class Capture : public testing::Test {
 protected:
  std::unique_ptr<CameraCapture> Make(std::int32_t flip = 0) {
    return std::make_unique<CameraCapture>(
        device, [this](CaptureDevice&) { return std::make_unique<FakeCaptureGraph>(world); }, CaptureCallbacks{}, 0,
        flip);
  }
  // Brings a capture to `state` by the operations themselves.
  void Bring(CameraCapture& c, std::int32_t state) {
    if (state == 3) return;
    ASSERT_EQ(c.Start(), 0);
    if (state == 1) c.Pause();
    if (state == 2) c.Stop();
    ASSERT_EQ(c.State(), state);
  }
  bool NothingLeft() const {
    // A device still marked in use counts as a leftover too, because a later start on it would be
    // refused as busy.
    return !world.graph && !world.grabber && !world.renderer && !world.callback && world.inGraph.empty() &&
           !device->inUse;
  }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(world.calls.begin(), world.calls.end(), call));
  }

  std::shared_ptr<CaptureDevice> device = std::make_shared<CaptureDevice>();
  GraphWorld world;
};

struct Row {
  const char* name;
  std::int32_t from;
  const char* event;
  const char* failAt;
  std::int32_t to;
  int builds;  // graphs made by the event
};

class StateTable : public Capture, public testing::WithParamInterface<Row> {};

TEST_P(StateTable, EveryRow) {
  const Row& r = GetParam();
  auto c = Make();
  Bring(*c, r.from);
  // Drops the calls Bring made, so stoppedStartRebuilds counts the one graph of its own Start and
  // not the first one as well.
  world.calls.clear();
  world.failAt = r.failAt;
  const std::string event = r.event;
  if (event == "Start") c->Start();
  if (event == "Pause") c->Pause();
  if (event == "Stop") c->Stop();
  if (event == "Teardown") c->Teardown();
  EXPECT_EQ(c->State(), r.to);
  EXPECT_EQ(Count("CreateGraph"), r.builds);
  // A stopped graph still holds its device; only the closed state gives it up.
  EXPECT_EQ(device->inUse, r.to != 3);
}

// Where the fault strikes decides the end state. A Start from closed that fails at RenderStream
// undoes the build and ends in 3, while one that fails at Run keeps the finished graph and ends in
// 2. A failing Stop leaves the capture running at 0, yet Teardown goes on past the same fault to
// 3.
INSTANTIATE_TEST_SUITE_P(
    Table, StateTable,
    testing::Values(
        Row{"closedStartBuilds", 3, "Start", "", 0, 1}, Row{"closedStartBuildFails", 3, "Start", "RenderStream", 3, 1},
        Row{"closedStartRunFails", 3, "Start", "Run", 2, 1}, Row{"stoppedStartRebuilds", 2, "Start", "", 0, 1},
        Row{"pausedStartRunsOnly", 1, "Start", "", 0, 0}, Row{"runningStartDoesNothing", 0, "Start", "", 0, 0},
        Row{"runningPause", 0, "Pause", "", 1, 0}, Row{"runningPauseFails", 0, "Pause", "Pause", 0, 0},
        Row{"stoppedPauseDoesNothing", 2, "Pause", "", 2, 0}, Row{"closedPauseDoesNothing", 3, "Pause", "", 3, 0},
        Row{"runningStop", 0, "Stop", "", 2, 0}, Row{"pausedStop", 1, "Stop", "", 2, 0},
        Row{"runningStopFails", 0, "Stop", "Stop", 0, 0}, Row{"closedStopDoesNothing", 3, "Stop", "", 3, 0},
        Row{"runningTeardown", 0, "Teardown", "", 3, 0}, Row{"runningTeardownStopFails", 0, "Teardown", "Stop", 3, 0},
        Row{"stoppedTeardown", 2, "Teardown", "", 3, 0}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The bool picks how the step goes wrong: false makes it answer with a failure, true makes it
// raise. Build must turn both into a negative result.
class BuildFailsAt : public Capture, public testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(BuildFailsAt, LeavesNothingBehind) {
  const auto [step, raises] = GetParam();
  auto c = Make();
  (raises ? world.raiseAt : world.failAt) = step;
  EXPECT_LT(c->Build(), 0);
  EXPECT_EQ(c->State(), 3);
  EXPECT_TRUE(NothingLeft()) << step;
  // And the next try, with the fault gone, builds a whole graph.
  world.failAt.clear();
  world.raiseAt.clear();
  EXPECT_EQ(c->Start(), 0);
  EXPECT_EQ(c->State(), 0);
  EXPECT_EQ(world.inGraph.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BuildFailsAt,
    testing::Values(std::make_pair("StartGdiplus", false), std::make_pair("CreateGraph", false),
                    std::make_pair("CreateGrabber", false), std::make_pair("CreateGrabber", true),
                    std::make_pair("AddFilterGrabber", false), std::make_pair("CreateNullRenderer", true),
                    std::make_pair("AddFilterRenderer", false), std::make_pair("SetBuilderGraph", false),
                    std::make_pair("AddFilterDevice", false), std::make_pair("RenderStream", false)));

TEST_F(Capture, TeardownDetachesFirstAndCompletesPastFiltersNoLongerInTheGraph) {
  auto c = Make();
  Bring(*c, 0);
  world.calls.clear();
  c->Teardown();
  ASSERT_FALSE(world.calls.empty());
  EXPECT_EQ(world.calls.front(), "DetachCallback");
  EXPECT_LT(std::find(world.calls.begin(), world.calls.end(), "DetachCallback") - world.calls.begin(),
            std::find(world.calls.begin(), world.calls.end(), "Stop") - world.calls.begin());
  // The grabber and renderer answered "not found" after RemoveDownstream; the
  // graph is released all the same.
  EXPECT_EQ(Count("RemoveFilterGrabber"), 1);
  EXPECT_EQ(Count("ReleaseGraph"), 1);
  EXPECT_TRUE(NothingLeft());
}

TEST_F(Capture, ALaterBuildNeverReportsSuccessOverAnOldGraph) {
  auto c = Make();
  Bring(*c, 0);
  world.failAt = "Stop";  // the old graph will not stop
  // Build has to get rid of the old graph and meets the failing Stop there; its 0 speaks for the
  // new graph alone.
  EXPECT_EQ(c->Build(), 0);
  // It was released anyway; the new graph is the only one, stopped.
  EXPECT_EQ(Count("ReleaseGraph"), 1);
  // One from Bring and one from Build, as the log was not cleared in between.
  EXPECT_EQ(Count("CreateGraph"), 2);
  EXPECT_EQ(c->State(), 2);
}

TEST_F(Capture, GdiplusStartsOncePerCaptureAndEndsWithIt) {
  {
    auto c = Make();
    Bring(*c, 0);
    c->Stop();
    c->Start();
    c->Stop();
    c->Start();
    EXPECT_EQ(world.gdiplusStarts, 1);
    // Bring and the two later Starts from stopped each make a graph, three in all, on a single
    // GDI+ start.
    EXPECT_EQ(Count("CreateGraph"), 3);
    EXPECT_EQ(world.gdiplusShutdowns, 0);
  }
  EXPECT_EQ(world.gdiplusShutdowns, 1);
  EXPECT_TRUE(NothingLeft());
}

// LeftRight changes the value by 4 and TopBottom by 6: 0 ^ 4 = 4, 4 ^ 6 = 2, 2 ^ 4 = 6 and 6 ^ 6 =
// 0. The order of the toggles therefore does not matter, and doing one twice undoes it.
TEST_F(Capture, FlipsToggleByXor) {
  auto c = Make();
  EXPECT_EQ(c->Flip(), 0);
  c->ToggleMirror(CaptureSource::Mirror::LeftRight);
  EXPECT_EQ(c->Flip(), 4);
  c->ToggleMirror(CaptureSource::Mirror::TopBottom);
  EXPECT_EQ(c->Flip(), 2);
  c->ToggleMirror(CaptureSource::Mirror::LeftRight);
  EXPECT_EQ(c->Flip(), 6);
  c->ToggleMirror(CaptureSource::Mirror::TopBottom);
  EXPECT_EQ(c->Flip(), 0);
  // The two flags give the same values in one step: the first alone 4, the second alone 6, both 4
  // ^ 6 = 2.
  EXPECT_EQ(belumira::FlipFromFlags(true, true), 2);
  EXPECT_EQ(belumira::FlipFromFlags(true, false), 4);
  EXPECT_EQ(belumira::FlipFromFlags(false, true), 6);
}

TEST_F(Capture, ABuildSendsTheFormatAgain) {
  auto c = Make();
  Bring(*c, 0);
  CaptureFormat f;
  f.width = 8;
  f.height = 2;
  f.bitCount = 24;
  ASSERT_EQ(c->HandOff()->OnFirstSample(belumira::FormatCheck::Ok, f, 64), 0);
  // First() turns false once a format has been handed over, and a pause does not bring it back.
  EXPECT_FALSE(c->HandOff()->First());
  c->Pause();
  c->Start();  // from pause: no rebuild, no new format
  EXPECT_FALSE(c->HandOff()->First());
  c->Stop();
  c->Start();  // stop and play: a new graph, the format comes again
  EXPECT_TRUE(c->HandOff()->First());
  EXPECT_FALSE(c->HandOff()->HasPicture());
}

}  // namespace
