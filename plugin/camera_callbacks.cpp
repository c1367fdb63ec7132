#include "plugin/camera_callbacks.h"

#include "layers/capture_frame.h"
#include "plugin/plugin_globals.h"

namespace belumira {

void CameraFormatCallback(std::int32_t userData, std::uint32_t bufferLength, const void* header) {
  if (CaptureFrame* frame = CameraFrameGlobal)
    frame->OnFormat(userData, bufferLength, static_cast<const CaptureFormat*>(header));
}

void CameraSampleCallback(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes) {
  if (CaptureFrame* frame = CameraFrameGlobal) frame->OnSample(userData, rows, bytes);
}

}  // namespace belumira
