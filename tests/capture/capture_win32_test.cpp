// The DirectShow backend under Wine with our test camera
// (tests/capture/test_camera): the device list it makes, the filters'
// pins and references, and the camera layer on a real D3D9 device showing
// the camera's pattern, paused, stopped and mirrored.
#include <windows.h>
#include <d3d9.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/plugin_error.h"
#include "capture/capture_devices_win32.h"
#include "capture/capture_filter_win32.h"
#include "capture/filter_win32.h"
#include "graphics/graphics_device_d3d9.h"
#include "layers/capture_frame.h"
#include "support/hidden_d3d9_device.h"

extern "C" const CLSID CLSID_NullRenderer;

namespace {

using namespace belumira;

constexpr UINT kTargetW = 320, kTargetH = 240;

std::wstring Beside(const wchar_t* name) {
  wchar_t exe[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path = exe;
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

int RunSetup(const std::wstring& arguments) {
  std::wstring command = L"\"" + Beside(L"belumira_test_camera_setup.exe") + L"\" " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// COM on the test thread as a host has it, and the test camera registered in
// this prefix (160x120, 30 frames a second) for the whole program.
class CameraEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(RunSetup(L"install 160x120 30"), 0);
  }
  void TearDown() override { CoUninitialize(); }
};
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CameraEnvironment);

template <typename Done>
bool Eventually(Done done, int seconds = 15) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

int ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    n += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return n;
}

// While one lives the test camera's stop (or run) hangs, as a stuck
// driver's does (tests/capture/test_camera), until Answer.
class HeldCameraStop {
 public:
  explicit HeldCameraStop(const wchar_t* step = L"Stop")
      : m_event(CreateEventW(
            nullptr, TRUE, FALSE,
            (L"BelumiraTestCameraHold" + std::wstring(step) + L"-" + std::to_wstring(GetCurrentProcessId())).c_str())) {
  }
  ~HeldCameraStop() {
    Answer();
    CloseHandle(m_event);
  }
  HeldCameraStop(const HeldCameraStop&) = delete;
  HeldCameraStop& operator=(const HeldCameraStop&) = delete;
  void Answer() { SetEvent(m_event); }

 private:
  HANDLE m_event;
};

// Runs `operation` on a host slot's thread (COM initialised); true when it
// returned while the camera's stop was still held, within a bound far past
// the capture's own wait.
bool ReturnsWhileTheStopIsHeld(HeldCameraStop& held, const std::function<void()>& operation) {
  auto done = std::async(std::launch::async, [&] {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    operation();
    if (SUCCEEDED(com)) CoUninitialize();
  });
  const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  held.Answer();
  done.wait();
  return returned;
}

TEST(CaptureDeviceListWin32, HoldsBothNamedCamerasAndLeavesTheNamelessOneOut) {
  belumira::CaptureDeviceList list;
  auto enumeration = belumira::MakeWin32CaptureEnumeration();
  ASSERT_EQ(list.Build(*enumeration), belumira::CaptureDeviceList::Built::kFound);
  ASSERT_EQ(list.Count(), 2);
  for (std::int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(list.Name(i).name, u"Belumira Test Camera");
    EXPECT_EQ(list.Name(i).index, i);
    auto& filter = static_cast<belumira::CaptureFilter&>(list.Entry(i));
    EXPECT_TRUE(filter.InputPins().empty());
    ASSERT_EQ(filter.OutputPins().size(), 1u);
    EXPECT_EQ(filter.OutputPins()[0].name, L"Capture");
    EXPECT_EQ(filter.OutputPins()[0].direction, PINDIR_OUTPUT);
    EXPECT_NE(filter.Moniker(), nullptr);
    // The entry's own reference and its pin's (a pin counts on its filter):
    // the information records read while sorting left none behind.
    EXPECT_EQ(References(filter.Get()), 2u);
  }
  EXPECT_NE(static_cast<belumira::CaptureFilter&>(list.Entry(0)).Get(),
            static_cast<belumira::CaptureFilter&>(list.Entry(1)).Get());
}

// Nothing else holds the device set here: this test's need lists the devices.
TEST(CaptureDeviceSetWin32, ACameraThatDoesNotBindInTimeLeavesTheListEmptyUntilItDoes) {
  std::shared_ptr<CaptureDeviceSet> devices = AcquireWin32CaptureDevices();
  std::int32_t whileHeld = -1;
  {
    HeldCameraStop held(L"Bind");
    ASSERT_TRUE(ReturnsWhileTheStopIsHeld(held, [&] { whileHeld = devices->Count(); }))
        << "the listing waited for the camera's bind";
  }
  EXPECT_EQ(whileHeld, 0);
  EXPECT_TRUE(Eventually([&] { return devices->Count() == 2; }));
}

TEST(FilterWin32, TheThreeWaysSortTheirPins) {
  belumira::Filter renderer(belumira::Filter::ByClassId{}, CLSID_NullRenderer);
  EXPECT_EQ(renderer.InputPins().size(), 1u);
  EXPECT_TRUE(renderer.OutputPins().empty());
  belumira::Filter grabber(
      belumira::Filter::ByDisplayName{},
      L"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{C1F400A0-3F08-11D3-9F0B-006008039E37}");
  EXPECT_EQ(grabber.InputPins().size(), 1u);
  EXPECT_EQ(grabber.OutputPins().size(), 1u);
  belumira::Filter around(renderer.Get());
  EXPECT_EQ(around.Get(), renderer.Get());
  EXPECT_EQ(around.InputPins().size(), 1u);
}

TEST(FilterWin32, FailuresRaiseTheirTexts) {
  const CLSID nothing = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  try {
    belumira::Filter f(belumira::Filter::ByClassId{}, nothing);
    FAIL() << "made a filter of an unknown class";
  } catch (const PluginError& e) {
    EXPECT_STREQ(e.what(), "CoCreateInstance(IBaseFilter)");
  }
  try {
    belumira::Filter f(belumira::Filter::ByDisplayName{},
                       L"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{12345678-1234-1234-0102-030405060708}");
    FAIL() << "bound a filter that is not registered";
  } catch (const PluginError& e) {
    const std::string text = e.what();
    EXPECT_TRUE(text == "IMoniker::BindToObject" || text == "MkParseDisplayName error") << text;
  }
}

// The frame under test, for its plain callbacks (the plug-in object's
// reach its frame the same way, through a process global).
CaptureFrame* g_frame = nullptr;
void FormatToFrame(std::int32_t userData, std::uint32_t length, const void* header) {
  if (g_frame != nullptr) g_frame->OnFormat(userData, length, static_cast<const CaptureFormat*>(header));
}
void SampleToFrame(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes) {
  if (g_frame != nullptr) g_frame->OnSample(userData, rows, bytes);
}

// The camera layer with the Windows device set on a real device.
class CameraLayerWin32 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.Create(kTargetW, kTargetH));
    m_graphics = gfx::WrapHostDevice(reinterpret_cast<HostDevice*>(m_device.Get()));
    m_frame = std::make_unique<CaptureFrame>(CaptureCallbacks{&FormatToFrame, &SampleToFrame});
    g_frame = m_frame.get();
    m_frame->SetCaptureDevices(AcquireWin32CaptureDevices());
    m_frame->CreateDeviceObjects(*m_graphics);
  }
  void TearDown() override {
    g_frame = nullptr;
    m_frame.reset();
    m_graphics.reset();
    m_device.Release();
  }

  std::vector<D3DCOLOR> DrawFrame() {
    return m_device.DrawAndRead([&] { m_frame->Render(0.02f); });
  }
  static D3DCOLOR At(const std::vector<D3DCOLOR>& p, UINT x, UINT y) { return p[y * kTargetW + x]; }
  // One round played and dropped first, so DirectShow's own lasting threads
  // exist already and `baseline` counts them; then the camera plays again.
  void PlayAfterAWarmUpRound(int& baseline) {
    ASSERT_TRUE(m_frame->SelectDevice(0));
    m_frame->Start();
    ASSERT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
    m_frame->SetCapture(nullptr);
    baseline = ThreadsOfThisProcess();
    ASSERT_TRUE(m_frame->SelectDevice(0));
    m_frame->Start();
    ASSERT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
  }
  static bool Near(D3DCOLOR got, D3DCOLOR want) { return testsupport::NearColour(got, want, 12); }
  // `call` (a stop or a play) returns while the test camera holds `step`, the
  // graph left to that call's thread keeping its device; once the driver
  // answers, the graph is taken apart there and play builds a new one.
  template <typename Devices>
  void ExpectReturnsWhileHeldThenPlaysAgain(Devices& devices, const wchar_t* step, const std::function<void()>& call) {
    bool heldMeanwhile = false;
    {
      HeldCameraStop held(step);
      ASSERT_TRUE(ReturnsWhileTheStopIsHeld(held, [&] {
        call();
        heldMeanwhile = devices.InUse(0);
      })) << "the call waited for the camera's driver";
    }
    EXPECT_TRUE(heldMeanwhile);
    EXPECT_EQ(m_frame->CaptureState(), 3);
    ASSERT_TRUE(Eventually([&] { return !devices.InUse(0); }));
    m_frame->Start();
    EXPECT_EQ(m_frame->CaptureState(), 0);
    EXPECT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
  }
  // The four quadrants' centres, top-left, top-right, bottom-left, bottom-right.
  bool Shows(D3DCOLOR tl, D3DCOLOR tr, D3DCOLOR bl, D3DCOLOR br) {
    return Eventually([&] {
      const auto p = DrawFrame();
      return Near(At(p, 80, 50), tl) && Near(At(p, 240, 50), tr) && Near(At(p, 80, 190), bl) &&
             Near(At(p, 240, 190), br);
    });
  }
  // The middle band's row, where the yellow bar moves.
  std::vector<D3DCOLOR> Band() {
    const auto p = DrawFrame();
    return std::vector<D3DCOLOR>(p.begin() + kTargetW * (kTargetH / 2), p.begin() + kTargetW * (kTargetH / 2 + 1));
  }

  static constexpr D3DCOLOR kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
  testsupport::HiddenD3D9Device m_device;
  std::unique_ptr<gfx::GraphicsDevice> m_graphics;
  std::unique_ptr<CaptureFrame> m_frame;
};

TEST_F(CameraLayerWin32, PlayShowsThePatternPauseKeepsItStopHidesIt) {
  ASSERT_EQ(m_frame->DeviceCount(), 2);
  ASSERT_TRUE(m_frame->SelectDevice(0));
  EXPECT_EQ(m_frame->CaptureState(), 3);  // selected, not built
  m_frame->Start();
  ASSERT_EQ(m_frame->CaptureState(), 0);
  ASSERT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
  EXPECT_EQ(m_frame->Format().width, 160);
  EXPECT_EQ(m_frame->Format().height, 120);  // the camera's top-down height, made positive

  // Running, the bar moves; paused, the last picture stays as it is.
  const auto running = Band();
  ASSERT_TRUE(Eventually([&] { return Band() != running; }));
  m_frame->Pause();
  ASSERT_EQ(m_frame->CaptureState(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a sample in flight lands
  const auto paused = Band();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(Band(), paused);
  EXPECT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));

  m_frame->Start();
  EXPECT_EQ(m_frame->CaptureState(), 0);
  EXPECT_TRUE(Eventually([&] { return Band() != paused; }));

  m_frame->Stop();
  EXPECT_EQ(m_frame->CaptureState(), 2);
  const auto stopped = DrawFrame();
  EXPECT_EQ(At(stopped, 80, 50), 0u);
  EXPECT_EQ(At(stopped, 240, 190), 0u);

  // Play again: a new graph, the format and the pictures come back.
  m_frame->Start();
  EXPECT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
}

TEST_F(CameraLayerWin32, FlipsMirrorThePicture) {
  ASSERT_TRUE(m_frame->SelectDevice(1));
  m_frame->Start();
  ASSERT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
  m_frame->ToggleFlipX();
  EXPECT_TRUE(Shows(kGreen, kRed, kWhite, kBlue));
  m_frame->ToggleFlipY();
  EXPECT_EQ(m_frame->CaptureFlip(), 2);
  EXPECT_TRUE(Shows(kWhite, kBlue, kGreen, kRed));
  m_frame->ToggleFlipX();
  EXPECT_TRUE(Shows(kBlue, kWhite, kRed, kGreen));
}

TEST_F(CameraLayerWin32, AnotherDeviceWhileRunningKeepsRunningAndADeviceInUseIsRefused) {
  ASSERT_TRUE(m_frame->SelectDevice(0));
  m_frame->Start();
  ASSERT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
  CaptureFrame other;
  other.SetCaptureDevices(AcquireWin32CaptureDevices());
  other.CreateDeviceObjects(*m_graphics);
  EXPECT_FALSE(other.SelectDevice(0));  // the first layer's graph holds it
  EXPECT_EQ(other.CaptureState(), 3);
  ASSERT_TRUE(m_frame->SelectDevice(1));
  EXPECT_EQ(m_frame->CaptureState(), 0);
  EXPECT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
  EXPECT_TRUE(other.SelectDevice(0));  // free again
  other.ReleaseDeviceObjects();
}

TEST_F(CameraLayerWin32, ReleasingTheLayerWithTheCameraRunningLeavesNoThreadAndNoGraph) {
  int baseline = 0;
  ASSERT_NO_FATAL_FAILURE(PlayAfterAWarmUpRound(baseline));
  auto devices = belumira::AcquireWin32CaptureDevices();
  EXPECT_GT(ThreadsOfThisProcess(), baseline);  // the camera's delivery thread at least
  g_frame = nullptr;
  m_frame.reset();  // with the camera running
  EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() <= baseline; }, 5))
      << ThreadsOfThisProcess() << " threads, " << baseline << " before";
  // No graph holds the device's filter any more, and the device is free.
  EXPECT_FALSE(devices->InUse(0));
  ASSERT_EQ(devices->Count(), 2);
  EXPECT_EQ(References(static_cast<belumira::CaptureFilter&>(devices->Entry(0)).Get()), 2u);
}

TEST_F(CameraLayerWin32, AStopTheCameraDoesNotAnswerReturnsAndTheGraphIsTakenApartWhenItDoes) {
  auto devices = belumira::AcquireWin32CaptureDevices();
  ASSERT_TRUE(m_frame->SelectDevice(0));
  m_frame->Start();
  ASSERT_TRUE(Shows(kRed, kGreen, kBlue, kWhite));
  ExpectReturnsWhileHeldThenPlaysAgain(*devices, L"Stop", [&] { m_frame->Stop(); });
}

TEST_F(CameraLayerWin32, ReleasingTheLayerWhileTheCameraCannotStopReturnsAndLeavesNothingOnceItDoes) {
  int baseline = 0;
  ASSERT_NO_FATAL_FAILURE(PlayAfterAWarmUpRound(baseline));
  auto devices = belumira::AcquireWin32CaptureDevices();
  g_frame = nullptr;
  {
    HeldCameraStop held;
    ASSERT_TRUE(ReturnsWhileTheStopIsHeld(held, [&] { m_frame.reset(); }))
        << "the release waited for the camera's driver";
  }
  EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() <= baseline && !devices->InUse(0); }, 10))
      << ThreadsOfThisProcess() << " threads, " << baseline << " before";
  ASSERT_EQ(devices->Count(), 2);
  EXPECT_EQ(References(static_cast<belumira::CaptureFilter&>(devices->Entry(0)).Get()), 2u);
}

TEST_F(CameraLayerWin32, APlayTheCameraDoesNotAnswerReturnsAndTheGraphIsTakenApartWhenItDoes) {
  auto devices = belumira::AcquireWin32CaptureDevices();
  ASSERT_TRUE(m_frame->SelectDevice(0));
  ExpectReturnsWhileHeldThenPlaysAgain(*devices, L"Run", [&] { m_frame->Start(); });
}

// The settings window's Play holds the operations lock while the camera's
// run hangs; the release, on another thread, must not wait for the driver.
TEST_F(CameraLayerWin32, ReleasingTheLayerWhileAPlayHangsReturnsAndLeavesNothingOnceTheCameraAnswers) {
  int baseline = 0;
  ASSERT_NO_FATAL_FAILURE(PlayAfterAWarmUpRound(baseline));
  m_frame->SetCapture(nullptr);
  auto devices = belumira::AcquireWin32CaptureDevices();
  ASSERT_TRUE(m_frame->SelectDevice(0));
  ASSERT_FALSE(devices->InUse(0));
  std::future<void> play;
  {
    HeldCameraStop held(L"Run");
    play = std::async(std::launch::async, [&] {
      const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      m_frame->Start();
      if (SUCCEEDED(com)) CoUninitialize();
    });
    ASSERT_TRUE(Eventually([&] { return devices->InUse(0); }));  // the play's build is under way
    g_frame = nullptr;
    EXPECT_TRUE(ReturnsWhileTheStopIsHeld(held, [&] { m_frame.reset(); })) << "the release waited for the camera's run";
  }
  play.wait();
  EXPECT_TRUE(Eventually([&] { return ThreadsOfThisProcess() <= baseline && !devices->InUse(0); }, 10))
      << ThreadsOfThisProcess() << " threads, " << baseline << " before";
}

}  // namespace
