#pragma once
// The Windows capture devices: DirectShow's video input category, DirectShow
// graphs and GDI+ pictures behind the portable device set.
#include <memory>

#include "capture/capture_device_set.h"
#include "capture/capture_enumeration.h"
#include "capture/capture_graph.h"

namespace belumira {

class CaptureFilter;

std::unique_ptr<CaptureEnumeration> MakeWin32CaptureEnumeration();
// What a thread of ours runs its DirectShow calls inside (COM).
ThreadScope MultithreadedComScope();
// Keeps our code loaded for a call left to finish on its own thread.
void PinPluginCode();
// The graph of one capture on `device`, which must be a CaptureFilter.
std::unique_ptr<CaptureGraph> MakeDirectShowGraph(CaptureDevice& device);
// The process's one device set (made at the first need, shared by the
// plug-in objects, gone with the last of them).
std::shared_ptr<CaptureDeviceSet> AcquireWin32CaptureDevices();

}  // namespace belumira
