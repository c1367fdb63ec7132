#pragma once
// The plug-in's process-wide values, in one place, under the names the
// system has always given them. One plug-in object per process is assumed:
// a second object would share them. Tests put them back with
// ResetProcessState.
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/frame_clock.h"
#include "dialog/page_process_values.h"
#include "graphics/graphics_device.h"

namespace belumira {

class Frame;
class CaptureFrame;

enum class RunState { NeverStarted = 0, Running = 1, Stopped = 2 };

struct ProcessState {
  // Written by start, stop and destruction, read by DrawFrame, which the
  // host may call on another thread.
  std::atomic<RunState> g_runState{RunState::NeverStarted};
  // The host's device, wrapped; set by OnDXInit, cleared by OnDXClose.
  std::unique_ptr<gfx::GraphicsDevice> g_pDevice;
  // The shared text sprite; made by OnDXInit, released by OnDXClose.
  std::unique_ptr<gfx::Sprite> g_pTextSprite;
  // The frame clock and the ticks it reads; from the first start to
  // destruction.
  std::unique_ptr<TickSource> g_tickSource;
  std::unique_ptr<FrameClock> g_frameClock;
  // The two layer frames whose drawing order the camera settings can swap:
  // set at construction (back = the camera frame, front = the image frame)
  // and never swapped. The order they are drawn in follows InvZOrder, which
  // the settings thread stores and the drawing thread reads once per frame
  // (layers/layer_order.h).
  Frame* BackLayerSlot = nullptr;
  Frame* FrontLayerSlot = nullptr;
  std::atomic<std::int32_t> InvZOrder{0};
  // The camera frame the capture callbacks reach (camera_callbacks.h): set
  // at construction, cleared by the release through
  // ReleaseCameraFrameGlobal, read by DirectShow's streaming thread.
  std::atomic<CaptureFrame*> CameraFrameGlobal{nullptr};
  // The settings pages' own (swatch colours, the "Loop last" echo): kept in
  // the dialog's layer, which cannot see this one.
  PageProcessValues& pages = PageValues();
};

// The one instance, made at its first use.
ProcessState& Process();
// Every value back as at load, the pages' too. For tests, with no plug-in
// object alive.
void ResetProcessState();

}  // namespace belumira
