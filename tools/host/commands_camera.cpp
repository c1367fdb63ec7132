// Driving the camera layer as the Camera page does, through the test build
// of the plug-in (tests/capture: its BelumiraCameraControl export). The
// shipped DLL has no such export; the command then says so.
//
//   camera devices N          the device list holds N devices
//   camera select P [refused] selects position P (expects success, or refusal)
//   camera play|pause|stop|flip-x|flip-y
//   camera state S            the capture's state is S (0 running .. 3 closed)
//   camera flip F             the rotate-flip value is F
//   expect-camera-samples N   the layer has taken at least N whole samples
//                             (with frames-until: the camera delivers)
//   camera hold-stop          from now on the test camera's stop hangs, as a
//                             stuck driver's (any build of the plug-in)
//   camera answer-stop SECONDS  the held stops go on; within SECONDS the
//                             filter whose stop was held must be gone
#include <windows.h>

#include <string>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"

namespace belumira {
namespace {

using CameraControlFn = HRESULT(__stdcall*)(void* plugin, const char* operation, int argument, int* result);

int Control(Session& s, const std::string& operation, int argument = 0) {
  PluginHost& plugin = s.Plugin();
  void* object = plugin.RequireObject();
  auto control = reinterpret_cast<CameraControlFn>(
      reinterpret_cast<void*>(GetProcAddress(plugin.Module(), "BelumiraCameraControl")));
  if (control == nullptr)
    throw HostError("this plug-in has no BelumiraCameraControl export (use the camera test build)");
  int result = 0;
  const HRESULT hr = control(object, operation.c_str(), argument, &result);
  if (FAILED(hr)) throw HostError("camera " + operation + " failed");
  return result;
}

// The test camera's events (tests/capture/test_camera), named after this
// process. Kept until the harness ends.
HANDLE g_holdStop = nullptr;
HANDLE g_heldGone = nullptr;

std::wstring CameraEventName(const wchar_t* what) {
  return std::wstring(L"BelumiraTestCamera") + what + L"-" + std::to_wstring(GetCurrentProcessId());
}

void HoldStop() {
  if (g_holdStop != nullptr) throw HostError("the camera's stop is held already");
  g_heldGone = CreateEventW(nullptr, TRUE, FALSE, CameraEventName(L"HeldGone").c_str());
  g_holdStop = CreateEventW(nullptr, TRUE, FALSE, CameraEventName(L"HoldStop").c_str());
  if (g_holdStop == nullptr || g_heldGone == nullptr) throw HostError("CreateEventW failed");
  Say("  the test camera's stop hangs until answered\n");
}

void AnswerStop(Session& s, double seconds) {
  if (g_holdStop == nullptr) throw HostError("the camera's stop is not held");
  s.AllowSeconds(seconds);
  SetEvent(g_holdStop);
  CloseHandle(g_holdStop);
  g_holdStop = nullptr;
  const DWORD waited = WaitForSingleObject(g_heldGone, static_cast<DWORD>(seconds * 1000.0));
  if (waited != WAIT_OBJECT_0)
    throw HostError("the camera filter whose stop was held is still there after " + std::to_string(seconds) + " s");
  Say("  the camera's stop went on; the filter it held is gone\n");
}

void Expect(const char* what, int got, long want) {
  Say("  camera %s: %d\n", what, got);
  if (got != want)
    throw HostError(std::string("camera ") + what + " is " + std::to_string(got) + ", expected " +
                    std::to_string(want));
}

void Camera(Session& s, const CommandArgs& args) {
  const std::string& op = args.Str(0);
  if (op == "devices" || op == "state" || op == "flip") {
    if (args.Count() != 2) throw HostError("camera " + op + " needs the expected value");
    Expect(op.c_str(), Control(s, op), args.Int(1));
  } else if (op == "select") {
    if (args.Count() < 2) throw HostError("camera select needs a position");
    const bool refused = args.Count() > 2 && args.Str(2) == "refused";
    Expect("select", Control(s, op, static_cast<int>(args.Int(1))), refused ? 0 : 1);
  } else if (op == "hold-stop") {
    HoldStop();
  } else if (op == "answer-stop") {
    if (args.Count() != 2) throw HostError("camera answer-stop needs SECONDS");
    const double seconds = args.Number(1);
    if (seconds <= 0 || seconds > 120) throw HostError("SECONDS must be in (0, 120]");
    AnswerStop(s, seconds);
  } else if (op == "play" || op == "pause" || op == "stop" || op == "flip-x" || op == "flip-y") {
    Control(s, op);
    Say("  camera %s\n", op.c_str());
  } else {
    throw HostError("unknown camera operation '" + op + "'");
  }
}

void ExpectCameraSamples(Session& s, const CommandArgs& args) {
  const long want = args.Int(0);
  const int got = Control(s, "samples");
  Say("  camera samples taken: %d\n", got);
  if (got < want)
    throw HostError("the camera layer has taken " + std::to_string(got) + " samples, expected " + std::to_string(want) +
                    " or more");
}

const CommandRegistration kSamples({"expect-camera-samples", "expect-camera-samples N", 1, 1, ExpectCameraSamples});

const CommandRegistration kCamera({"camera",
                                   "camera devices N|select P [refused]|play|pause|stop|flip-x|flip-y|state S|flip F|"
                                   "hold-stop|answer-stop SECONDS",
                                   1, 3, Camera});

}  // namespace
}  // namespace belumira
