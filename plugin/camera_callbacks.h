#pragma once
// The camera frame's two plain callbacks for the capture graph. The graph
// calls them on DirectShow's streaming thread with no frame argument; they
// find the plug-in's camera frame through CameraFrameGlobal, which the
// plug-in object sets at construction and clears before its frames go.
//
// Threads: the streaming thread runs the callbacks; the release (any thread)
// clears the frame and waits for a callback that is still inside it.
#include <cstdint>

namespace belumira {

class CaptureFrame;

void CameraFormatCallback(std::int32_t userData, std::uint32_t bufferLength, const void* header);
void CameraSampleCallback(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes);

// How long a release waits for a callback still inside the frame.
constexpr int kCameraCallbackWaitMs = 1000;

// Clears CameraFrameGlobal if it is `frame`, then waits (at most
// kCameraCallbackWaitMs) until no callback is inside it; false, logged, when
// one still is (the graph's stop then waits for the streaming thread, up to
// its own bound).
bool ReleaseCameraFrameGlobal(CaptureFrame* frame);

}  // namespace belumira
