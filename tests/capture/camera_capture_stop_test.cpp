// A graph's stop, build, run or pause that the driver never ends in time:
// the operation returns at its deadline, the graph is kept whole (samples
// still arriving reach a live hand-off) and taken apart on that call's
// thread once the driver answers, the code pinned, the device free only
// then. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/camera_capture.h"
#include "fake_capture_graph.h"

namespace {

using namespace belumira;
using capturetest::FakeCaptureGraph;
using capturetest::GraphWorld;

bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class CaptureStop : public testing::Test {
 protected:
  std::unique_ptr<CameraCapture> Make() {
    auto c = std::make_unique<CameraCapture>(
        device, [this](CaptureDevice&) { return std::make_unique<FakeCaptureGraph>(world); }, CaptureCallbacks{});
    c->SetStopWait(std::chrono::milliseconds(50));
    c->SetStartWait(std::chrono::milliseconds(50));
    return c;
  }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(world.calls.begin(), world.calls.end(), call));
  }
  // The driver's calls of `step` block until Answer(); Entered() waits
  // until the first is inside.
  void Hold(const std::string& step) {
    world.holdAt = step;
    world.duringHold = [this] {
      const bool first = ++m_stopsEntered == 1;
      m_answer.wait();
      if (first && m_afterAnswer) m_afterAnswer();
    };
  }
  bool Entered() {
    return WaitFor([this] { return m_stopsEntered.load() >= 1; });
  }
  void Answer() {
    m_answered = true;
    m_answerPromise.set_value();
  }
  ~CaptureStop() override {
    // A failed check must not leave a stop waiting on this fixture's world.
    if (!m_answered) Answer();
    WaitFor([this] { return world.graphsGone.load() == world.graphsMade.load(); });
  }

  std::shared_ptr<CaptureDevice> device = std::make_shared<CaptureDevice>();
  GraphWorld world;
  std::function<void()> m_afterAnswer;

 private:
  std::atomic<int> m_stopsEntered{0};
  bool m_answered = false;
  std::promise<void> m_answerPromise;
  std::shared_future<void> m_answer = m_answerPromise.get_future().share();
};

TEST_F(CaptureStop, InTimeTheBuildAndTheStopRunOnTheirOwnThreadsInsideTheGraphsScope) {
  auto c = Make();
  ASSERT_EQ(c->Start(), 0);
  EXPECT_EQ(c->Stop(), 0);
  EXPECT_EQ(c->State(), CameraCapture::kStopped);
  EXPECT_EQ(world.scopes, 2);  // the build's and the stop's
  EXPECT_EQ(world.pins, 0);
  EXPECT_TRUE(device->inUse);
}

// How the stop is reached: the user's stop, the teardown of a rebuild or a
// release, and the capture's destruction (the camera layer's release).
enum class Reach { kStop, kTeardown, kDestroy };
class CaptureStopLate : public CaptureStop, public testing::WithParamInterface<Reach> {};

TEST_P(CaptureStopLate, ReturnsAtTheDeadlineAndTheStopsThreadFinishesAlone) {
  auto c = Make();
  ASSERT_EQ(c->Start(), 0);
  // A sample the streaming thread delivers while the driver is still
  // stopping lands in the old graph's hand-off, which must still be there.
  SampleHandOff* oldHandOff = c->HandOff();
  m_afterAnswer = [oldHandOff] {
    CaptureFormat format;
    format.width = 4;
    format.height = 2;
    format.bitCount = 24;
    oldHandOff->OnFirstSample(FormatCheck::Ok, format, 32);
    const std::vector<std::uint8_t> rows(32, 0x11);
    oldHandOff->OnSample(rows.data(), rows.size());
  };
  Hold("Stop");
  switch (GetParam()) {
    case Reach::kStop:
      EXPECT_EQ(c->Stop(), kCaptureLate);
      break;
    case Reach::kTeardown:
      c->Teardown();
      break;
    case Reach::kDestroy:
      c.reset();
      break;
  }
  ASSERT_TRUE(Entered());
  EXPECT_EQ(world.pins, 1);
  EXPECT_EQ(world.graphsGone, 0);
  EXPECT_TRUE(device->inUse);  // the stopping graph still holds it
  if (c) {
    EXPECT_EQ(c->State(), CameraCapture::kClosed);
    EXPECT_EQ(c->HandOff(), nullptr);
    // No second graph on a device the first one still holds.
    EXPECT_EQ(c->Start(), kCaptureDeviceBusy);
    EXPECT_EQ(Count("CreateGraph"), 1);
  }

  Answer();
  ASSERT_TRUE(WaitFor([&] { return world.graphsGone.load() == 1; }));
  EXPECT_FALSE(device->inUse);
  EXPECT_FALSE(world.graph);
  EXPECT_TRUE(world.inGraph.empty());
  EXPECT_EQ(Count("ReleaseGraph"), 1);
  EXPECT_EQ(world.gdiplusShutdowns, 1);
  if (!c) return;
  // A new graph object once the device is free.
  ASSERT_EQ(c->Start(), 0);
  EXPECT_EQ(c->State(), CameraCapture::kRunning);
  EXPECT_EQ(Count("CreateGraph"), 2);
  EXPECT_EQ(world.gdiplusStarts, 2);
  EXPECT_NE(c->HandOff(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Reaches, CaptureStopLate, testing::Values(Reach::kStop, Reach::kTeardown, Reach::kDestroy),
                         [](const testing::TestParamInfo<Reach>& info) {
                           switch (info.param) {
                             case Reach::kStop:
                               return std::string("Stop");
                             case Reach::kTeardown:
                               return std::string("Teardown");
                             case Reach::kDestroy:
                               return std::string("Destroy");
                           }
                           return std::string("unknown");
                         });

// A start or pause whose driver call does not return: the operation answers
// at its deadline, the device stays busy while the call's thread holds the
// graph, which that thread stops and takes apart once the driver answers.
struct LateStart {
  const char* name;
  std::int32_t from;  // the state the operation starts in
  const char* holdAt;
  bool pause;  // the operation: Pause, else Start
};
class CaptureStartLate : public CaptureStop, public testing::WithParamInterface<LateStart> {};

TEST_P(CaptureStartLate, ReturnsAtTheDeadlineAndTheGraphIsTakenApartWhenTheDriverAnswers) {
  const LateStart& row = GetParam();
  auto c = Make();
  if (row.from != CameraCapture::kClosed) {
    ASSERT_EQ(c->Start(), 0);
  }
  if (row.from == CameraCapture::kPaused) {
    ASSERT_EQ(c->Pause(), 0);
  }
  if (row.from == CameraCapture::kStopped) {
    ASSERT_EQ(c->Stop(), 0);
  }
  world.calls.clear();
  Hold(row.holdAt);
  EXPECT_EQ(row.pause ? c->Pause() : c->Start(), kCaptureLate);
  ASSERT_TRUE(Entered());
  EXPECT_EQ(world.pins, 1);
  EXPECT_EQ(c->State(), CameraCapture::kClosed);
  EXPECT_EQ(c->HandOff(), nullptr);
  EXPECT_TRUE(device->inUse);  // the graph left to its thread holds it
  EXPECT_EQ(c->Start(), kCaptureDeviceBusy);
  EXPECT_EQ(world.graphsGone, 0);

  Answer();
  ASSERT_TRUE(WaitFor([&] { return world.graphsGone.load() == 1; }));
  EXPECT_FALSE(device->inUse);
  EXPECT_FALSE(world.graph);
  EXPECT_TRUE(world.inGraph.empty());
  // The late thread stopped what it had run, then took it apart.
  const auto& calls = world.calls;
  const auto held = std::find(calls.rbegin(), calls.rend(), row.holdAt);
  const auto stop = std::find(calls.rbegin(), held, "Stop");
  const auto release = std::find(calls.rbegin(), stop, "ReleaseGraph");
  EXPECT_NE(stop, held);
  EXPECT_NE(release, stop);
  ASSERT_EQ(c->Start(), 0);
  EXPECT_EQ(c->State(), CameraCapture::kRunning);
}

INSTANTIATE_TEST_SUITE_P(Steps, CaptureStartLate,
                         testing::Values(LateStart{"BuildFromClosed", CameraCapture::kClosed, "RenderStream", false},
                                         LateStart{"RunAfterTheBuild", CameraCapture::kClosed, "Run", false},
                                         LateStart{"RebuildFromStopped", CameraCapture::kStopped, "CreateGraph", false},
                                         LateStart{"RunFromPaused", CameraCapture::kPaused, "Run", false},
                                         LateStart{"Pause", CameraCapture::kRunning, "Pause", true}),
                         [](const testing::TestParamInfo<LateStart>& info) { return std::string(info.param.name); });

}  // namespace
