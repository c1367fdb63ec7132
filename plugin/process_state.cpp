/*
 * Keeps the shared values in one function-local static, built thread-safely at the first call and
 * emptied in place by the reset.
 */
#include "plugin/process_state.h"

namespace belumira {

ProcessState& Process() {
  static ProcessState state;
  return state;
}

void ResetProcessState() {
  ProcessState& state = Process();
  state.g_runState = RunState::NeverStarted;
  state.g_pTextSprite.reset();
  state.g_pDevice.reset();
  // The clock goes before the tick source it was built on.
  state.g_frameClock.reset();
  state.g_tickSource.reset();
  state.BackLayerSlot = nullptr;
  state.FrontLayerSlot = nullptr;
  state.InvZOrder = 0;
  state.CameraFrameGlobal = nullptr;
  ResetPageValues();
}

}  // namespace belumira
