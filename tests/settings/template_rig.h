/*
 * Ties a template store to live objects that a test can change and inspect directly. Saving reads
 * the image frame, ticker, camera frame and z-order through the pointers given by Targets, and
 * loading writes them back the same way, with the camera reached through a recording fake. Text
 * helpers build small templates, which go to disk and through the store's normal load path.
 */
#pragma once
// The live objects a template reaches, a scratch documents folder and a
// store over tinyxml2, for the native template tests.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_layer_platform.h"
#include "layers/capture_frame.h"
#include "layers/image_frame.h"
#include "scratch_files.h"
#include "settings/template_store.h"
#include "ticker/ticker.h"
#include "ticker/ticker_rig.h"
#include "tinyxml_document.h"

namespace belumira::settingstest {

// The camera's operations, recorded; a list of `devices` devices.
class FakeCamera final : public belumira::CameraOperations {
 public:
  // Keeps a reference to the frame, which must outlive the camera.
  explicit FakeCamera(CaptureFrame& frame) : m_frame(frame) {}
  std::int32_t DeviceCount() override { return devices; }
  // Takes any index without comparing it to `devices`, and from then on a capture exists.
  void SelectDevice(std::int32_t index) override {
    selected.push_back(index);
    m_frame.DeviceIndex = index;
    capture = true;
  }
  bool HasCapture() override { return capture; }
  void ToggleFlipX() override {
    // Swaps 0 and 1; other values would not come back as a flag. The counter tells two toggles
    // from none, which the flag alone cannot.
    m_frame.FlipX = 1 - m_frame.FlipX;
    ++flipXToggles;
  }
  void ToggleFlipY() override {
    m_frame.FlipY = 1 - m_frame.FlipY;
    ++flipYToggles;
  }

  std::int32_t devices = 0;
  bool capture = false;
  std::vector<std::int32_t> selected;
  int flipXToggles = 0, flipYToggles = 0;

 private:
  CaptureFrame& m_frame;
};

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Values are pasted in without escaping, so they must already be valid XML text. Section("Box",
// {{"FontSize", "33"}}) gives <Box><FontSize>33</FontSize></Box>.
inline std::string Section(const std::string& name, const KeyValues& keys) {
  std::string out = "<" + name + ">";
  for (const auto& [key, value] : keys) out += "<" + key + ">" + value + "</" + key + ">";
  return out + "</" + name + ">";
}

// An empty string leaves that section out altogether, which differs from an empty section.
inline std::string Config(const std::string& background, const std::string& box, const std::string& capture) {
  return "<Config>" + background + box + capture + "</Config>";
}

struct TemplateRig {
  std::shared_ptr<ScratchFiles> files = std::make_shared<ScratchFiles>();
  fakes::FakeLayerPlatform layerFakes;
  ImageFrame imageFrame{layerFakes.Platform()};
  tickertest::TickerRig tickerRig;  // on the fake device, font made
  Ticker& ticker = tickerRig.ticker;
  CaptureFrame cameraFrame;
  std::atomic<std::int32_t> invZOrder{0};
  FakeCamera camera{cameraFrame};
  // Declared last because it takes the addresses of the members above, and so it is also destroyed
  // first. The factory captures this, so a rig must stay where it was built.
  belumira::TemplateStore store{files, [this] { return MakeTinyDocument(files->Mapper()); }, Targets()};

  ~TemplateRig() { layerFakes.decoder->Release(); }

  belumira::TemplateTargets Targets() {
    return belumira::TemplateTargets{&imageFrame, &ticker, &cameraFrame, &invZOrder, &camera};
  }

  // Writes name.qtp into the template folder (made when missing).
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(files->Folder());
    std::ofstream out(files->Folder() / (name + ".qtp"), std::ios::binary);
    out << text;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::string Read(const std::string& name) const {
    std::ifstream in(files->Folder() / (name + ".qtp"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Load(const std::string& name) { return store.LoadTemplate(Utf16(name)); }
  // Writes and loads a template of the three sections.
  bool LoadText(const std::string& background, const std::string& box, const std::string& capture) {
    // Every call reuses the name "t" and overwrites the text of the call before.
    Write("t", Config(background, box, capture));
    return Load("t");
  }
};

}  // namespace belumira::settingstest
