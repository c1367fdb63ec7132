#pragma once
// The plug-in's platform for the Windows template tests: a real device,
// ticks, layers and MSXML over the given template files; no pipe, camera or
// settings window, and a fixed 96 pixels per inch so font sizes compare.
#include <memory>
#include <utility>

#include "base/tick_source_win32.h"
#include "graphics/graphics_device_d3d9.h"
#include "layers/layer_platform_win32.h"
#include "plugin/sms_ticker.h"
#include "settings/msxml_document_win32.h"
#include "settings/template_files.h"

namespace belumira::settingstest {

inline PluginPlatform TemplatePlatformWin32(std::shared_ptr<TemplateFiles> files) {
  PluginPlatform platform;
  platform.wrapDevice = [](HostDevice* d) { return gfx::WrapHostDevice(d); };
  platform.makeTickSource = [] { return MakeWin32TickSource(); };
  platform.screenPixelsPerInchY = [] { return 96; };
  platform.layers = MakeWin32LayerPlatform();
  platform.makeDomDocument = [] { return MakeMsxmlDocument(); };
  platform.templateFiles = std::move(files);
  return platform;
}

}  // namespace belumira::settingstest
