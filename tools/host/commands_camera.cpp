// Driving the camera layer as the Camera page does, through the test build
// of the plug-in (tests/capture: its BelumiraCameraControl export). The
// shipped DLL has no such export; the command then says so.
//
//   camera devices N          the device list holds N devices
//   camera select P [refused] selects position P (expects success, or refusal)
//   camera play|pause|stop|flip-x|flip-y
//   camera state S            the capture's state is S (0 running .. 3 closed)
//   camera flip F             the rotate-flip value is F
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

void Expect(const char* what, int got, long want) {
  Say("  camera %s: %d\n", what, got);
  if (got != want) throw HostError(std::string("camera ") + what + " is " + std::to_string(got) + ", expected " +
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
  } else if (op == "play" || op == "pause" || op == "stop" || op == "flip-x" || op == "flip-y") {
    Control(s, op);
    Say("  camera %s\n", op.c_str());
  } else {
    throw HostError("unknown camera operation '" + op + "'");
  }
}

const CommandRegistration kCamera({"camera", "camera devices N|select P [refused]|play|pause|stop|flip-x|flip-y|state S|flip F",
                                   1, 3, Camera});

}  // namespace
}  // namespace belumira
