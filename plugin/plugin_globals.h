#pragma once
// Process-wide values of the plug-in. One plug-in object per process is
// assumed; a second object would share them.
#include <atomic>
#include <cstdint>
#include <memory>

#include "graphics/graphics_device.h"
#include "base/frame_clock.h"

namespace belumira {

class Frame;
class CaptureFrame;

enum class RunState { NeverStarted = 0, Running = 1, Stopped = 2 };

// Written by start, stop and destruction, read by DrawFrame, which the host
// may call on another thread.
extern std::atomic<RunState> g_runState;
// The host's device, wrapped; set by OnDXInit, cleared by OnDXClose.
extern std::unique_ptr<gfx::GraphicsDevice> g_pDevice;
// The shared text sprite; made by OnDXInit, released by OnDXClose.
extern std::unique_ptr<gfx::Sprite> g_pTextSprite;
// The frame clock and the ticks it reads; from the first start to destruction.
extern std::unique_ptr<TickSource> g_tickSource;
extern std::unique_ptr<FrameClock> g_frameClock;
// The two layer frames whose drawing order the camera settings can swap:
// set at construction (back = the camera frame, front = the image frame) and
// never swapped. The order they are drawn in follows InvZOrder, which the
// settings thread stores and the drawing thread reads once per frame
// (layers/layer_order.h).
extern Frame* BackLayerSlot;
extern Frame* FrontLayerSlot;
extern std::atomic<std::int32_t> InvZOrder;
// The camera frame the capture callbacks reach (camera_callbacks.h): set at
// construction, cleared by the release through ReleaseCameraFrameGlobal,
// read by DirectShow's streaming thread.
extern std::atomic<CaptureFrame*> CameraFrameGlobal;

}  // namespace belumira
