#pragma once
// The settings pages' process-wide values: they survive rebuilds of the
// sheet. Part of the plug-in's process state (plugin/process_state.h),
// held here because the pages cannot reach up to it.
//
// Threads: the settings window's thread only.
#include <cstdint>

namespace belumira {

struct PageProcessValues {
  // The colours the swatches show, 0x00BBGGRR.
  std::uint32_t g_boxSwatchColor = 0xFFFFFF;  // Text layout page
  std::uint32_t g_movieSwatchColor = 0x000000;
  std::uint32_t g_imageSwatchColor = 0x000000;
  // Set just before the Text properties page writes "Loop last" itself, so
  // that the change notification of that write is ignored once.
  std::uint8_t g_loopLastEcho = 0;
};

// The one instance, made at its first use.
PageProcessValues& PageValues();
// Every value back as at load (tests).
void ResetPageValues();

}  // namespace belumira
