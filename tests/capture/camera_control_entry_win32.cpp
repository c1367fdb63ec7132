// The harness's way into the camera layer while the settings window does not
// drive it: one export, in a test build of the plug-in only, that calls the
// camera layer's operations on a plug-in object as the Camera page would.
// Test code; BelumiraPlugin.dll exports nothing but DllGetClassObject.
#include <windows.h>

#include <cstring>

#include "plugin/sms_ticker.h"

// operation: "devices" (result: the count), "select" (argument: the position;
// result 1 or 0), "play", "pause", "stop", "flip-x", "flip-y", "state"
// (result: the capture's state), "flip" (result: the rotate-flip value),
// "samples" (result: the whole samples the layer has taken).
// Answers E_INVALIDARG for an unknown operation.
extern "C" HRESULT __stdcall BelumiraCameraControl(IVdjPluginVideoFx* plugin, const char* operation, int argument,
                                                   int* result) {
  if (plugin == nullptr || operation == nullptr || result == nullptr) return E_POINTER;
  belumira::CaptureFrame& camera = static_cast<belumira::SMSTicker*>(plugin)->CameraFrameObject();
  const auto is = [&](const char* name) { return std::strcmp(operation, name) == 0; };
  *result = 0;
  try {
    if (is("devices"))
      *result = camera.DeviceCount();
    else if (is("select"))
      *result = camera.SelectDevice(argument) ? 1 : 0;
    else if (is("play"))
      camera.Start();
    else if (is("pause"))
      camera.Pause();
    else if (is("stop"))
      camera.Stop();
    else if (is("flip-x"))
      camera.ToggleFlipX();
    else if (is("flip-y"))
      camera.ToggleFlipY();
    else if (is("state"))
      *result = camera.CaptureState();
    else if (is("flip"))
      *result = camera.CaptureFlip();
    else if (is("samples"))
      *result = static_cast<int>(camera.SamplesTaken());
    else
      return E_INVALIDARG;
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}
