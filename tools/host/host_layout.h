#pragma once
// The video-effect object as the host's binary sees it: vtable slots by index
// and the byte offsets of the fields it writes (32-bit). Written from the
// host's layout rather than from base/vdj_plugin_interface.h, so that a
// mistake there shows up in the harness and the layout test instead of being
// repeated. Portable: the native layout test reads it too.
namespace belumira::hostlayout {

// Vtable slots, in the host's order.
enum Slot {
  kOnHostLoad = 0,
  kDescribePlugin = 1,
  kReleasePlugin = 2,
  kDestructor = 3,
  kOnHostParameter = 4,
  kProvideSettingsWindow = 5,
  kOnDXInit = 6,
  kOnDXClose = 7,
  kOnStartEffect = 8,
  kOnStopEffect = 9,
  kDrawFrame = 10,
};

// Byte offsets of the fields the host fills.
enum Field {
  kFieldInstance = 16,
  kFieldOutputWidth = 20,
  kFieldOutputHeight = 24,
  kFieldDevice = 28,
  kFieldImageWidth = 32,
  kFieldImageHeight = 36,
};

}  // namespace belumira::hostlayout
