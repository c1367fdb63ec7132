/*
 * Storage for the state the plug-in's parts share, all null or zero until set.
 */
#include "plugin/plugin_globals.h"

namespace belumira {

std::atomic<RunState> g_runState{RunState::NeverStarted};
// Defined before the sprite: static destruction runs in reverse, so the device outlasts it.
std::unique_ptr<gfx::GraphicsDevice> g_pDevice;
std::unique_ptr<gfx::Sprite> g_pTextSprite;
std::unique_ptr<TickSource> g_tickSource;
std::unique_ptr<FrameClock> g_frameClock;
Frame* BackLayerSlot = nullptr;
Frame* FrontLayerSlot = nullptr;
std::atomic<std::int32_t> InvZOrder{0};
std::atomic<CaptureFrame*> CameraFrameGlobal{nullptr};

}  // namespace belumira
