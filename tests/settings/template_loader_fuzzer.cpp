// The template loader over any bytes: parsed as a file would be, then the
// three sections applied to live objects, which then draw a frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/plugin_error.h"
#include "template_rig.h"

using namespace belumira;

namespace {

struct Live {
  fakes::FakeLayerPlatform layerFakes;
  ImageFrame imageFrame{layerFakes.Platform()};
  tickertest::TickerRig tickerRig;
  CaptureFrame cameraFrame;
  std::atomic<std::int32_t> invZOrder{0};
  settingstest::FakeCamera camera{cameraFrame};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Live* live = new Live;  // threads and all: made once
  live->camera.devices = 2;
  std::unique_ptr<belumira::DomDocument> document =
      settingstest::MakeTinyDocument([](const std::u16string&) { return std::string("/nonexistent"); });
  if (settingstest::ParseTinyDocument(*document, std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
  const belumira::TemplateTargets targets{&live->imageFrame, &live->tickerRig.ticker, &live->cameraFrame,
                                          &live->invZOrder, &live->camera};
  belumira::ApplyTemplateDocument(*document, targets, belumira::ColorKeyWait::Never);
  try {
    live->tickerRig.ticker.RenderTicker(0.016f);
  } catch (const PluginError&) {
    // A box picture the fake cannot load: reported every frame, as designed.
  }
  live->tickerRig.ticker.SetBoxImage(u"");
  return 0;
}
