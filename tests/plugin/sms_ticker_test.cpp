/*
 * Drives the plug-in through the calls a host makes, from OnDXInit and OnStartEffect through
 * DrawFrame to OnStopEffect, OnDXClose and ReleasePlugin, and checks what each leaves in the
 * process state, the log and the fakes. The Rig resets the process state first and supplies
 * factories, so its device and clock pointers are set when the plug-in calls them and are good
 * only while the plug-in owns those fakes. ReleasePlugin ends the object's life: it is the last
 * call on the plug-in in each test, and later checks use the rig, the log and the process state.
 * Whole-log comparisons pin the order of the steps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "channel/ipc_channel.h"
#include "fakes/fake_settings_dialog.h"
#include "plugin/camera_callbacks.h"
#include "plugin/process_state.h"
#include "plugin_test_support.h"

using namespace belumira;

namespace {

using plugintest::Rig;

HostVertex g_quad[4] = {};
// A made-up address: it is passed along and compared, and must not be read through.
HostTexture* const kVideo = reinterpret_cast<HostTexture*>(0x5000);

TEST(SMSTicker, DescribePluginFillsTheThreeTextsAndBitmap) {
  Rig rig;
  rig.OpenLog("describe.log");
  auto* plugin = new SMSTicker(rig.Platform());
  PluginInfo info{};
  // A value other than zero, so the check below shows that DescribePlugin writes Flags rather than
  // leaving it alone.
  info.Flags = 77;
  EXPECT_EQ(plugin->DescribePlugin(&info), kHostOk);
  EXPECT_STREQ(info.PluginName, "Belumira VDJPlugin v2.44");
  EXPECT_STREQ(info.Author, "Belumira International");
  EXPECT_STREQ(info.Description, "Belumira Message To Screen");
  EXPECT_EQ(info.Bitmap, reinterpret_cast<HostBitmap>(0x1234));
  EXPECT_EQ(info.Flags, 0u);
  EXPECT_EQ(rig.bitmapLoads, 1);
  EXPECT_EQ(plugin->DescribePlugin(nullptr), kHostFail);
  EXPECT_EQ(plugin->OnHostLoad(), kHostOk);
  EXPECT_EQ(plugin->OnHostParameter(5), kHostOk);
  EXPECT_EQ(plugin->ReleasePlugin(), kHostOk);
  const auto log = rig.LogMessages();
  // OnHostLoad and OnHostParameter add no line of their own. The null record gets its own message
  // in place of the plug-in's name, and the release adds the last two lines.
  const std::vector<std::string> expected = {"Belumira VDJPlugin v2.44", "DescribePlugin: no info record",
                                             "No properties dialog to destroy", "Plugin closed"};
  EXPECT_EQ(log, expected);
  // The release also closes the log, after writing its last line.
  EXPECT_FALSE(LogIsOpen());
}

TEST(SMSTicker, ConstructionSetsLayerSlotsWithoutTouchingTheDevice) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  EXPECT_NE(Process().BackLayerSlot, nullptr);
  // The camera frame and the back layer are one object seen through two types. The cast brings the
  // pointer to the Frame base before the addresses are compared.
  EXPECT_EQ(static_cast<Frame*>(Process().CameraFrameGlobal.load()), Process().BackLayerSlot);
  EXPECT_NE(Process().FrontLayerSlot, Process().BackLayerSlot);
  EXPECT_EQ(Process().CameraFrameGlobal.load()->DeviceIndex, -1);
  EXPECT_EQ(Process().CameraFrameGlobal.load()->m_savedState, 3);
  // The constructor never calls wrapDevice; the device is wrapped in OnDXInit.
  EXPECT_EQ(rig.device, nullptr);
  EXPECT_EQ(Process().g_runState, RunState::NeverStarted);
  plugin->ReleasePlugin();
  EXPECT_EQ(Process().CameraFrameGlobal.load(), nullptr);
}

// The capture graph's plain callbacks carry no frame: the plug-in's pair finds
// its camera frame through CameraFrameGlobal, and finds none once it is gone.
TEST(SMSTicker, CameraCallbacksReachTheCameraFrameWhileThePluginLives) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  ASSERT_NE(Process().CameraFrameGlobal.load(), nullptr);
  EXPECT_EQ(Process().CameraFrameGlobal.load()->Callbacks().format, &CameraFormatCallback);
  EXPECT_EQ(Process().CameraFrameGlobal.load()->Callbacks().sample, &CameraSampleCallback);
  CaptureFormat format;
  format.size = 40;
  format.width = 16;
  // A negative height marks rows stored top-down in a Windows bitmap header. The frame keeps the
  // size without the sign, so -8 is read back as 8 below.
  format.height = -8;
  format.planes = 1;
  format.bitCount = 24;
  // 16 pixels by 8 rows at 24 bits, or 3 bytes, a pixel make 384 bytes.
  CameraFormatCallback(3, 16 * 8 * 3, &format);
  EXPECT_EQ(Process().CameraFrameGlobal.load()->Format().width, 16);
  EXPECT_EQ(Process().CameraFrameGlobal.load()->Format().height, 8);
  plugin->ReleasePlugin();
  // The callbacks below run after the release, so the global has to be null by now: it is their
  // only way to the frame, which no longer exists.
  ASSERT_EQ(Process().CameraFrameGlobal.load(), nullptr);
  const std::uint8_t rows[16 * 8 * 3] = {};
  CameraFormatCallback(3, sizeof rows, &format);  // no frame: ignored
  CameraSampleCallback(3, rows, sizeof rows);
}

// Runs two start and stop rounds on one device, then closes and releases, so that the first start
// and a restart can be told apart in the log.
TEST(SMSTicker, HostSequenceRunStatesAndLogOrder) {
  Rig rig;
  rig.OpenLog("sequence.log");
  auto* plugin = new SMSTicker(rig.Platform());
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_NE(rig.device, nullptr);
  EXPECT_EQ(plugin->ProjectionMatrix(), gfx::Matrix4::OrthoLH(800.0f, 600.0f, 1.0f, 10.0f));
  EXPECT_EQ(plugin->ViewMatrix(), gfx::Matrix4::Identity());
  EXPECT_NE(Process().g_pTextSprite, nullptr);

  EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
  EXPECT_EQ(Process().g_runState, RunState::Running);
  // The clock is made at the first start and outlives the stop. The log therefore says "Timer
  // created" once and "System is restarted" in the second round.
  ASSERT_NE(Process().g_frameClock, nullptr);
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_EQ(plugin->OnStopEffect(), kHostOk);
  EXPECT_EQ(Process().g_runState, RunState::Stopped);
  EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
  EXPECT_EQ(Process().g_runState, RunState::Running);
  EXPECT_EQ(plugin->OnStopEffect(), kHostOk);
  EXPECT_EQ(plugin->OnDXClose(), kHostOk);
  // OnDXClose destroys the device and clears both process pointers, so rig.device dangles from
  // here on. The flag lives in the rig and can still be read.
  EXPECT_TRUE(rig.deviceDestroyed);
  EXPECT_EQ(Process().g_pDevice, nullptr);
  EXPECT_EQ(Process().g_pTextSprite, nullptr);
  plugin->ReleasePlugin();
  // The release puts the run state back to NeverStarted and drops the clock, so a later plug-in
  // object in the same process begins with a first start.
  EXPECT_EQ(Process().g_runState, RunState::NeverStarted);
  EXPECT_EQ(Process().g_frameClock, nullptr);

  // Each round stops the channel's threads, closes the pipe and reports the channel destroyed
  // before "System is stopped". The second channel has a new number, 0x00000102 after 0x00000101.
  // The thread lines look alike because LogMessages cuts off the handles.
  const std::vector<std::string> expected = {
      "OnDXInit() primitive called!",
      "Starting plugin",
      "Timer created",
      "Comunication channel created 0x00000101",
      "System is up and running",
      "System called to stop...",
      // One line for each of the channel's threads.
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Comunication channel not connected! status is 0xFFFFFFFF",
      "Comunication channel closed 0x00000101",
      "Comunication channel destroyed",
      "System is stopped",
      "Starting plugin",
      "System is restarted",
      "Comunication channel created 0x00000102",
      "System is up and running",
      "System called to stop...",
      // One line for each of the channel's threads.
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Comunication channel not connected! status is 0xFFFFFFFF",
      "Comunication channel closed 0x00000102",
      "Comunication channel destroyed",
      "System is stopped",
      "OnDXClose() primitive called!",
      "No properties dialog to destroy",
      "Plugin closed",
  };
  EXPECT_EQ(rig.LogMessages(), expected);
}

// A channel exists only between a start and the next stop; outside that span Channel() is null.
TEST(SMSTicker, ChannelRunsFromStartToStop) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  EXPECT_EQ(plugin->Channel(), nullptr);
  plugin->OnStartEffect();
  ASSERT_NE(plugin->Channel(), nullptr);
  EXPECT_TRUE(plugin->Channel()->Running());
  plugin->OnStopEffect();
  EXPECT_EQ(plugin->Channel(), nullptr);
  EXPECT_EQ(rig.pipes->Read(&fakes::FakePipeScript::closes), 1);
  // Released while running: the destructor stops the channel too.
  plugin->OnStartEffect();
  plugin->ReleasePlugin();
  // The second round has no OnStopEffect, so the second close can come only from the release.
  // Equal numbers of creates and closes mean no pipe is left open.
  EXPECT_EQ(rig.pipes->Read(&fakes::FakePipeScript::creates), 2);
  EXPECT_EQ(rig.pipes->Read(&fakes::FakePipeScript::closes), 2);
}

TEST(SMSTicker, StartWithoutStopReplacesTheChannel) {
  Rig rig;
  rig.OpenLog("restart_without_stop.log");
  auto* plugin = new SMSTicker(rig.Platform());
  plugin->OnStartEffect();
  // A second start with no stop between: the running channel has to go first.
  plugin->OnStartEffect();
  ASSERT_NE(plugin->Channel(), nullptr);
  EXPECT_EQ(plugin->Channel()->Status(), 1);
  // The old server was stopped and its pipe closed before the new one began.
  const auto log = rig.LogMessages();
  const auto closed = std::find(log.begin(), log.end(), "Comunication channel closed 0x00000101");
  const auto created = std::find(log.begin(), log.end(), "Comunication channel created 0x00000102");
  // Both lines must be found before their positions are compared, since a missing one would give
  // the end iterator and the order would mean nothing.
  ASSERT_NE(closed, log.end());
  ASSERT_NE(created, log.end());
  EXPECT_LT(closed, created);
  // One close for two starts: the old pipe is closed and the new one still open.
  EXPECT_EQ(rig.pipes->Read(&fakes::FakePipeScript::closes), 1);
  plugin->OnStopEffect();
  plugin->ReleasePlugin();
}

TEST(SMSTicker, EffectRunsWithoutAChannelThatCouldNotStart) {
  Rig rig;
  // Set before the start, which is when the channel tries to create its pipe.
  rig.pipes->createFails = true;
  rig.OpenLog("no_channel.log");
  auto* plugin = new SMSTicker(rig.Platform());
  plugin->OnDXInit();
  // A missing channel costs the remote messages but not the effect: the start still answers
  // kHostOk and the run state is Running.
  EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
  EXPECT_EQ(Process().g_runState, RunState::Running);
  EXPECT_EQ(plugin->Channel(), nullptr);
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  plugin->OnStopEffect();
  // The next start tries again.
  rig.pipes->createFails = false;
  plugin->OnStartEffect();
  EXPECT_NE(plugin->Channel(), nullptr);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
  const auto log = rig.LogMessages();
  // Skips the OnDXInit line at index 0 and takes the ten lines after it, up to the start of the
  // stop. They show that the failed channel is taken down completely before the system reports
  // that it is running.
  const std::vector<std::string> firstStart(log.begin() + 1, log.begin() + 11);
  const std::vector<std::string> expected = {
      "Starting plugin",
      "Timer created",
      "Error: creating channel on thread number 0x00000000",
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Destroying comunication channel thread",
      "Comunication channel destroyed",
      "System is up and running",
      "System called to stop...",
  };
  EXPECT_EQ(firstStart, expected);
}

TEST(SMSTicker, DrawFrameDrawsVideoThenRestoresTransforms) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  plugin->OnDXInit();
  gfx::Matrix4 hostView = gfx::Matrix4::Identity();
  // The shift makes the host's view differ from the identity matrix the plug-in uses as its own,
  // so a view that was not restored would show in the comparison below.
  hostView.m[3][0] = 5.0f;
  rig.device->view = hostView;
  const gfx::Matrix4 hostProjection = rig.device->projection;
  plugin->OnStartEffect();
  // Drops the calls made by the init and the start, so index 0 is the first call of DrawFrame.
  rig.device->calls.clear();

  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  ASSERT_GE(rig.device->calls.size(), 4u);
  // The video goes down first because the layers are drawn over it.
  EXPECT_EQ(rig.device->calls[0], "SetHostTexture");
  EXPECT_EQ(rig.device->calls[1], "DrawVideoQuad");
  EXPECT_EQ(rig.device->lastTexture, kVideo);
  EXPECT_EQ(rig.device->lastVertices, g_quad);
  EXPECT_EQ(rig.device->view, hostView);
  EXPECT_EQ(rig.device->projection, hostProjection);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

// Goes through the three run states: never started passes the video through, stopped draws nothing
// at all, and running draws again.
TEST(SMSTicker, DrawFrameIsInertOnlyWhileStopped) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  plugin->OnDXInit();
  // Before the first start the video still passes through; there is no clock.
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_EQ(std::count(rig.device->calls.begin(), rig.device->calls.end(), "DrawVideoQuad"), 1);
  plugin->OnStartEffect();
  plugin->OnStopEffect();
  // Cleared so that the empty list below speaks for the stopped frame alone. Nothing is added to
  // it then, so the later count of 1 belongs to the frame after the restart.
  rig.device->calls.clear();
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_TRUE(rig.device->calls.empty());
  plugin->OnStartEffect();
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_EQ(std::count(rig.device->calls.begin(), rig.device->calls.end(), "DrawVideoQuad"), 1);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

TEST(SMSTicker, RestartDoesNotCountThePause) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  plugin->OnDXInit();
  plugin->OnStartEffect();
  plugin->DrawFrame(kVideo, g_quad);
  plugin->OnStopEffect();
  // The fake counter moves only when a test moves it, so this is the whole pause.
  rig.ticks->counter += 10 * rig.ticks->counterFrequency;  // stopped for 10 s
  plugin->OnStartEffect();
  // One fiftieth of a second after the restart, which is 0.02 s. A clock that still counted from
  // before the stop would give about 10.02.
  rig.ticks->counter += rig.ticks->counterFrequency / 50;
  EXPECT_NEAR(Process().g_frameClock->ElapsedSeconds(), 0.02f, 1e-6f);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

// One way for OnDXInit to fail: which fake call refuses, and the line the log must then hold.
struct InitFailure {
  bool viewportFails;
  bool spriteFails;
  const char* logged;
};

// With no usable device objects the host's video is still drawn: the
// audience sees the video, not black.
TEST(SMSTicker, DeviceErrorsAnswerFailureLeaveNothingHalfMadeAndTheVideoIsDrawn) {
  const InitFailure cases[] = {
      {true, false, "D3DDevice->GetViewport"},
      {false, true, "D3DXCreateSprite(g_pTextSprite) failed"},
  };
  for (const auto& c : cases) {
    // A new rig for each case also resets the process state, so nothing from the first failure
    // reaches the second.
    Rig rig;
    // The flags are copied into the device when wrapDevice makes it, so they have to be set before
    // OnDXInit.
    rig.viewportFails = c.viewportFails;
    rig.spriteFails = c.spriteFails;
    rig.OpenLog("init_failure.log");
    auto* plugin = new SMSTicker(rig.Platform());
    EXPECT_EQ(plugin->OnDXInit(), kHostFail) << c.logged;
    EXPECT_EQ(Process().g_pTextSprite, nullptr);
    // A failed init gives up the sprite but not the device, since drawing the host's video needs
    // the device alone.
    ASSERT_NE(Process().g_pDevice, nullptr) << "kept for the video";
    EXPECT_EQ(plugin->OnStartEffect(), kHostOk);
    rig.device->calls.clear();
    EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
    EXPECT_EQ(std::count(rig.device->calls.begin(), rig.device->calls.end(), "DrawVideoQuad"), 1);
    EXPECT_EQ(rig.device->gpu->spriteDraws.size(), 0u) << "no layer without its objects";
    plugin->OnStopEffect();
    plugin->ReleasePlugin();
    // No OnDXClose was called here: the release itself destroys a device that is still held.
    EXPECT_TRUE(rig.deviceDestroyed);
    const auto log = rig.LogMessages();
    ASSERT_GE(log.size(), 2u);
    // Index 0 is the line OnDXInit writes on entry; the failure comes right after it.
    EXPECT_EQ(log[1], c.logged);
  }
}

TEST(SMSTicker, NoSettingsWindowWithoutADialogOnThePlatform) {
  Rig rig;
  auto* plugin = new SMSTicker(rig.Platform());
  // A marker value: when no window is given, the caller's variable must stay as it was.
  HostWindow window = reinterpret_cast<HostWindow>(0x99);
  EXPECT_EQ(plugin->ProvideSettingsWindow(&window), kHostNotImplemented);
  EXPECT_EQ(window, reinterpret_cast<HostWindow>(0x99));
  plugin->ReleasePlugin();
}

// A rig whose platform can also make settings dialogs. The record is shared with the fakes, so its
// counts can be read after a dialog has been deleted. The factory captures this rig, which
// therefore has to outlive the plug-in.
struct DialogRig : Rig {
  std::shared_ptr<fakes::FakeDialogRecord> dialogs = std::make_shared<fakes::FakeDialogRecord>();
  PluginPlatform DialogPlatform() {
    PluginPlatform p = Platform();
    p.makeSettingsDialog = [this](const belumira::DialogObjects& objects) {
      return std::make_unique<fakes::FakeSettingsDialog>(dialogs, objects);
    };
    return p;
  }
  // The log from the first settings-window request on.
  std::vector<std::string> DialogLog() const {
    // The match is on the whole line, so "Destroying properties dialog window" does not count as
    // the start. Without a request in the log the result is empty.
    auto log = LogMessages();
    auto first = std::find(log.begin(), log.end(), "Destroying properties dialog");
    return std::vector<std::string>(first, log.end());
  }
};

TEST(SMSTicker, EverySettingsWindowRequestRebuildsTheDialog) {
  DialogRig rig;
  rig.OpenLog("dialog_rebuild.log");
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  HostWindow first = nullptr, second = nullptr;
  ASSERT_EQ(plugin->ProvideSettingsWindow(&first), kHostOk);
  // The second request does not hand out the first window again: it destroys the old dialog and
  // builds another. Hence two made and one destroyed, with the second still alive until the
  // release.
  ASSERT_EQ(plugin->ProvideSettingsWindow(&second), kHostOk);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(rig.dialogs->made, 2);
  EXPECT_EQ(rig.dialogs->destroyed, 1);
  EXPECT_EQ(rig.dialogs->windowsDestroyed, 1);
  // The dialog works on the plug-in's own ticker, not on a copy.
  EXPECT_EQ(rig.dialogs->ticker, &plugin->TickerObject());
  plugin->ReleasePlugin();
  EXPECT_EQ(rig.dialogs->destroyed, 2);
  EXPECT_EQ(rig.dialogs->windowsDestroyed, 2);
  // The first request finds nothing to destroy and goes straight to building. The second takes the
  // old dialog down, window first and object after, before it builds. The release runs the same
  // teardown but without the opening "Destroying properties dialog" line.
  const std::vector<std::string> expected = {
      "Destroying properties dialog",        "No properties dialog to destroy",
      "Build new properties dialog",         "Properties dialog create",
      "Properties dialog creation success",  "Handle for VDJ WINDOW is 0x00001001",
      "Destroying properties dialog",        "Destroying properties dialog window",
      "Freeing properties dialog variable",  "Nulling properties dialog variable",
      "Build new properties dialog",         "Properties dialog create",
      "Properties dialog creation success",  "Handle for VDJ WINDOW is 0x00001002",
      "Destroying properties dialog window", "Freeing properties dialog variable",
      "Nulling properties dialog variable",  "Plugin closed"};
  EXPECT_EQ(rig.DialogLog(), expected);
}

// A sheet whose window cannot go now is let go, never deleted under it:
// busy in a chooser on this very thread it deletes itself later; a thread
// that does not answer keeps it for ever.
TEST(SMSTicker, ASheetThatCannotGoNowIsLetGo) {
  using Destroy = belumira::SettingsDialog::Destroy;
  const std::pair<Destroy, const char*> cases[] = {
      {Destroy::kWhenHandlerReturns, "Properties dialog window goes when its chooser has closed"},
      {Destroy::kNotAnswered, "Properties dialog window could not be destroyed"}};
  for (const auto& [answer, line] : cases) {
    DialogRig rig;
    rig.OpenLog("dialog_let_go.log");
    int pins = 0;
    PluginPlatform platform = rig.DialogPlatform();
    // Counts the requests to keep the code loaded. The lambda refers to a local of this loop pass,
    // and the plug-in is released before the pass ends.
    platform.layers.pinCode = [&pins] { ++pins; };
    auto* plugin = new SMSTicker(std::move(platform));
    HostWindow first = nullptr, second = nullptr;
    ASSERT_EQ(plugin->ProvideSettingsWindow(&first), kHostOk);
    // Set after the first sheet is up, so it is the answer that sheet gives when the second
    // request tries to destroy its window.
    rig.dialogs->destroyAnswer = answer;
    ASSERT_EQ(plugin->ProvideSettingsWindow(&second), kHostOk) << line;
    // The sheet let go of runs our code later, whenever the plug-in goes:
    // the DLL stays loaded.
    EXPECT_EQ(pins, 1) << line;
    EXPECT_NE(first, second) << line;
    EXPECT_EQ(rig.dialogs->made, 2) << line;
    // Two made and none deleted: the plug-in has given up the first sheet without freeing it, and
    // the fake notes it in letGo.
    EXPECT_EQ(rig.dialogs->destroyed, 0) << line;
    ASSERT_NE(rig.dialogs->letGo, nullptr) << line;
    plugin->ReleasePlugin();
    EXPECT_EQ(pins, 1) << line;                    // the second went at once
    EXPECT_EQ(rig.dialogs->destroyed, 1) << line;  // only the second
    const auto log = rig.DialogLog();
    // Position of the line that tells why the sheet stayed. The search before it stops at this
    // position, so getting the same position back means no "Freeing" line came earlier.
    const auto at = std::find(log.begin(), log.end(), line);
    ASSERT_NE(at, log.end()) << line;
    // Straight on to the new sheet: nothing freed, nothing waited for.
    EXPECT_EQ(std::find(log.begin(), at, "Freeing properties dialog variable"), at) << line;
    EXPECT_NE(std::find(at, log.end(), "Build new properties dialog"), log.end()) << line;
    // The plug-in no longer owns this sheet, so the test deletes it, after the checks on the
    // destroyed count.
    delete rig.dialogs->letGo;
  }
}

TEST(SMSTicker, ASheetThatCannotBeCreatedIsAnError) {
  DialogRig rig;
  rig.OpenLog("dialog_fails.log");
  rig.dialogs->createFails = true;
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  HostWindow window = reinterpret_cast<HostWindow>(0x99);
  EXPECT_EQ(plugin->ProvideSettingsWindow(&window), kHostFail);
  // A failed creation leaves the caller's variable alone, and the plug-in keeps no dialog without
  // a window.
  EXPECT_EQ(window, reinterpret_cast<HostWindow>(0x99));
  EXPECT_EQ(plugin->SettingsDialogObject(), nullptr);
  EXPECT_EQ(plugin->ProvideSettingsWindow(nullptr), kHostFail);
  plugin->ReleasePlugin();
  const auto log = rig.LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "Properties dialog creation failed"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "Properties dialog creation success"), log.end());
}

TEST(SMSTicker, ReleaseWithoutASettingsWindowSaysSo) {
  DialogRig rig;
  rig.OpenLog("dialog_none.log");
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  plugin->ReleasePlugin();
  const auto log = rig.LogMessages();
  ASSERT_GE(log.size(), 2u);
  // The release looks for a dialog before it writes its closing line, so this message is the last
  // but one.
  EXPECT_EQ(log[log.size() - 2], "No properties dialog to destroy");
  EXPECT_EQ(log.back(), "Plugin closed");
}

// Only the very first start disables the loop-last setting, and it can tell only a dialog that
// exists then. Here the dialog comes after that start, so the restart sends nothing.
TEST(SMSTicker, LoopLastFrozenAtTheFirstStartAndFreedAtRelease) {
  DialogRig rig;
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  HostWindow window = nullptr;
  plugin->OnDXInit();
  plugin->OnStartEffect();  // no dialog yet: nothing to tell
  EXPECT_TRUE(rig.dialogs->loopLastCalls.empty());
  plugin->OnStopEffect();
  ASSERT_EQ(plugin->ProvideSettingsWindow(&window), kHostOk);
  plugin->OnStartEffect();  // a restart: not the first start
  EXPECT_TRUE(rig.dialogs->loopLastCalls.empty());
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
  // The release enables the setting again even though this dialog was never told to disable it, so
  // the single call is true.
  EXPECT_EQ(rig.dialogs->loopLastCalls, std::vector<bool>{true});
}

TEST(SMSTicker, LoopLastClearedAtTheFirstStartWithADialog) {
  DialogRig rig;
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  HostWindow window = nullptr;
  ASSERT_EQ(plugin->ProvideSettingsWindow(&window), kHostOk);
  plugin->OnDXInit();
  plugin->OnStartEffect();
  // With the dialog already there, the first start makes one call, with false.
  EXPECT_EQ(rig.dialogs->loopLastCalls, std::vector<bool>{false});
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
  // The release adds the true. The outer parentheses are needed because the macro would otherwise
  // split its arguments at the comma inside the braces.
  EXPECT_EQ(rig.dialogs->loopLastCalls, (std::vector<bool>{false, true}));
}

// Before the first start no frame takes the page's requests: they are
// dropped, not acted on at the start.
TEST(SMSTicker, TestMessagesBeforeTheFirstStartAreDropped) {
  DialogRig rig;
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  plugin->OnDXInit();
  plugin->TickerRequestList().Send(u"Too early");
  plugin->TickerRequestList().Clear();
  // Checked before the start: the requests are refused as they are made, not thrown away later.
  EXPECT_EQ(plugin->TickerRequestList().Waiting(), 0u);
  plugin->OnStartEffect();
  // Two frames, since the first one makes the font: a text that had been kept would get a frame in
  // which it could appear.
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_TRUE(plugin->TickerObject().Items().empty());
  // The same call is accepted once the effect has started, and the next frame takes it.
  plugin->TickerRequestList().Send(u"In time");
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_EQ(plugin->TickerObject().Items().size(), 1u);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

// A font chosen on the page and a text sent right after: the text shows
// once the font is made, measured with it.
TEST(SMSTicker, ATextSentWhileTheFontIsRebuiltShowsWithTheNewFont) {
  DialogRig rig;
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  plugin->OnDXInit();
  plugin->OnStartEffect();
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);  // makes the first font
  // No frame runs between the font change and the text, so the text is waiting before the new font
  // exists.
  plugin->TickerObject().SetFont(u"Tahoma", 48, 1, 0);
  plugin->TickerRequestList().Send(u"From the page");
  // Several frames leave room for making the font and then taking the text.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  const auto items = plugin->TickerObject().Items();
  // Exactly one item: the text was neither lost during the rebuild nor added twice.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::u16string(items.front().text), u"From the page");
  EXPECT_EQ(items.front().height, 128);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

TEST(SMSTicker, TestMessagesFromTheDialogWaitForTheNextFrame) {
  DialogRig rig;
  auto* plugin = new SMSTicker(rig.DialogPlatform());
  plugin->OnDXInit();
  plugin->OnStartEffect();
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);  // makes the font
  plugin->TickerRequestList().Send(u"From the page");
  // Send only queues the text. The ticker's items change inside DrawFrame, so a request from the
  // dialog does not alter them in the middle of a frame.
  EXPECT_TRUE(plugin->TickerObject().Items().empty());
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  const auto items = plugin->TickerObject().Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::u16string(items.front().text), u"From the page");
  // Clearing goes the same way: the item stays until the next frame takes the request.
  plugin->TickerRequestList().Clear();
  EXPECT_EQ(plugin->DrawFrame(kVideo, g_quad), kHostOk);
  EXPECT_TRUE(plugin->TickerObject().Items().empty());
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

}  // namespace
