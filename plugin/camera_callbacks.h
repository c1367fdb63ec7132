#pragma once
// The camera frame's two plain callbacks for the capture graph. The graph
// calls them on DirectShow's streaming thread with no frame argument; they
// find the plug-in's camera frame through CameraFrameGlobal, which the
// plug-in object sets at construction and clears before its frames go.
#include <cstdint>

namespace belumira {

void CameraFormatCallback(std::int32_t userData, std::uint32_t bufferLength, const void* header);
void CameraSampleCallback(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes);

}  // namespace belumira
