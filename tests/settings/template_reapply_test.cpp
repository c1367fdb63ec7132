#include <gtest/gtest.h>

#include "plugin/plugin_test_support.h"
#include "scratch_files.h"
#include "tinyxml_document.h"

using namespace belumira;

namespace {

using settingstest::ScratchFiles;

HostVertex g_quad[4] = {};

struct ReapplyRig {
  plugintest::Rig rig;
  std::shared_ptr<ScratchFiles> files = std::make_shared<ScratchFiles>();
  SMSTicker* plugin = nullptr;

  ReapplyRig() {
    PluginPlatform platform = rig.Platform();
    platform.templateFiles = files;
    platform.makeDomDocument = [f = files.get()] { return settingstest::MakeTinyDocument(f->Mapper()); };
    plugin = new SMSTicker(std::move(platform));
    EXPECT_EQ(plugin->OnDXInit(), kHostOk);
  }
  ~ReapplyRig() {
    plugin->OnDXClose();
    plugin->ReleasePlugin();
  }
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(files->Folder());
    std::ofstream(files->Folder() / (name + ".qtp"), std::ios::binary) << text;
  }
  void RecreateDevice() {
    ASSERT_EQ(plugin->OnDXClose(), kHostOk);
    ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  }
};

const std::string kBigFont =
    "<Config><Background><Width>0.5</Width></Background><Box><FontSize>33</FontSize><FontBold>1</FontBold></Box>"
    "<Capture/></Config>";

TEST(TemplateReapply, ADeviceRecreationAppliesTheLoadedTemplateAgain) {
  ReapplyRig r;
  r.Write("big", kBigFont);
  ASSERT_TRUE(r.plugin->Templates().LoadTemplate(u"big"));
  ASSERT_EQ(r.plugin->TickerObject().FontSize, 33);
  r.RecreateDevice();  // the ticker's own set-up goes back to 20 points
  EXPECT_EQ(r.plugin->TickerObject().FontSize, 33);
  EXPECT_EQ(r.plugin->TickerObject().FontBold, 1);
}

TEST(TemplateReapply, ANewSettingsWindowHasNothingToApplyAgain) {
  ReapplyRig r;
  r.Write("big", kBigFont);
  ASSERT_TRUE(r.plugin->Templates().LoadTemplate(u"big"));
  HostWindow window{};
  r.plugin->ProvideSettingsWindow(&window);
  r.RecreateDevice();
  EXPECT_EQ(r.plugin->TickerObject().FontSize, 20);
}

TEST(TemplateReapply, AFailedLoadKeepsThePreviousTemplateForTheReapply) {
  ReapplyRig r;
  r.Write("big", kBigFont);
  r.Write("broken", "<Config><Background>");
  ASSERT_TRUE(r.plugin->Templates().LoadTemplate(u"big"));
  EXPECT_FALSE(r.plugin->Templates().LoadTemplate(u"broken"));
  EXPECT_EQ(r.plugin->Templates().TemplateName(), u"big");
  r.RecreateDevice();
  EXPECT_EQ(r.plugin->TickerObject().FontSize, 33);
}

TEST(TemplateReapply, AFileBrokenSinceTheLoadNeverFailsTheDeviceSetUp) {
  ReapplyRig r;
  r.Write("big", kBigFont);
  ASSERT_TRUE(r.plugin->Templates().LoadTemplate(u"big"));
  r.Write("big", "garbage");
  r.RecreateDevice();
  EXPECT_EQ(r.plugin->TickerObject().FontSize, 20);
  ASSERT_EQ(r.plugin->OnStartEffect(), kHostOk);
  EXPECT_EQ(r.plugin->DrawFrame(nullptr, g_quad), kHostOk);
  r.plugin->OnStopEffect();
}

}  // namespace
