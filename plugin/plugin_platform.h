#pragma once
// The platform services the plug-in object needs, handed in at construction:
// the real Windows ones from the DLL's entry, recording fakes in tests.
#include <functional>
#include <memory>

#include "base/frame_clock.h"
#include "base/vdj_plugin_interface.h"
#include "channel/global_memory.h"
#include "channel/pipe_server.h"
#include "dialog/settings_dialog.h"
#include "graphics/graphics_device.h"
#include "layers/capture_source.h"
#include "layers/layer_platform.h"
#include "layers/window_copy.h"
#include "settings/dom.h"
#include "settings/template_files.h"

namespace belumira {

struct PluginPlatform {
  // Wraps the host's Direct3D device (from OnDXInit's device field).
  std::function<std::unique_ptr<gfx::GraphicsDevice>(HostDevice*)> wrapDevice;
  // Makes the tick source behind the frame clock.
  std::function<std::unique_ptr<TickSource>()> makeTickSource;
  // The plug-in's 64x64 picture for the host (bitmap resource 103).
  std::function<HostBitmap()> loadPluginBitmap;

  // --- Ticker ---
  // The screen's vertical pixels per inch (LOGPIXELSY of the screen's device
  // context), from which font sizes in points become pixels.
  std::function<std::int32_t()> screenPixelsPerInchY;

  // --- message channel ---
  // Makes the server end of the sender's pipe, one for each channel.
  std::function<std::unique_ptr<PipeServer>()> makePipeServer;
  // Allocator of the picture blocks the channel hands to the image layer.
  GlobalMemory* pictureMemory = nullptr;

  // --- Image layer ---
  // The image layer's folder listing, file reading, picture decoding and
  // error box.
  LayerPlatform layers;

  // --- camera and window frames ---
  // The movie layer's window copy (GDI and GDI+).
  std::function<std::unique_ptr<WindowCopy>()> makeWindowCopy;
  // The capture devices the camera layer opens (the process's one device
  // list, shared by every plug-in object and gone with the last of them).
  std::function<std::shared_ptr<CaptureDevices>()> captureDevices;

  // --- settings and templates ---
  // The XML documents of the template files, and the folder they live in.
  belumira::DomFactory makeDomDocument;
  std::shared_ptr<belumira::TemplateFiles> templateFiles;

  // --- settings dialog ---
  // Makes the settings window's object (not its window yet) over the live
  // objects.
  std::function<std::unique_ptr<belumira::SettingsDialog>(const belumira::DialogObjects&)> makeSettingsDialog;
};

}  // namespace belumira
