/*
 * Runs the whole plugin on a fake device and checks what is left of a loaded template once that
 * device is closed and set up again. A test writes template files into a scratch folder, loads one
 * through the plugin's store, may then change the file or open a settings window, and calls
 * OnDXClose followed by OnDXInit. The ticker's font size gives the answer: 33 comes from the
 * template, 20 from the ticker's own set-up. The last test loads between frames instead, without a
 * rebuild.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "plugin/plugin_test_support.h"
#include "scratch_files.h"
#include "settings/template_bytes.h"
#include "tinyxml_document.h"

using namespace belumira;

namespace {

using settingstest::ScratchFiles;

// Only handed to DrawFrame as its vertices. No test looks at the positions, so zeros will do.
HostVertex g_quad[4] = {};

struct ReapplyRig {
  plugintest::Rig rig;
  std::shared_ptr<ScratchFiles> files = std::make_shared<ScratchFiles>();
  SMSTicker* plugin = nullptr;

  // The document factory holds a bare pointer to the scratch files. It stays valid because the
  // destructor below releases the plugin before the members go.
  ReapplyRig() {
    PluginPlatform platform = rig.Platform();
    platform.templateFiles = files;
    platform.makeDomDocument = [f = files.get()] { return settingstest::MakeTinyDocument(f->Mapper()); };
    plugin = new SMSTicker(std::move(platform));
    EXPECT_EQ(plugin->OnDXInit(), kHostOk);
  }
  // Closing comes before releasing, the order in which the plugin was brought up, undone. Both run
  // in the destructor's body, while the fake device and the files are still alive.
  ~ReapplyRig() {
    plugin->OnDXClose();
    plugin->ReleasePlugin();
  }
  // The stream is a temporary, closed at the end of the statement, so a load on the next line
  // reads the full text. Writing the same name again replaces the file.
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(files->Folder());
    std::ofstream(files->Folder() / (name + ".qtp"), std::ios::binary) << text;
  }
  // A failed ASSERT leaves only this function; the calling test goes on to its own checks.
  void RecreateDevice() {
    ASSERT_EQ(plugin->OnDXClose(), kHostOk);
    ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  }
};

// Holds the three sections a load requires, even though Capture is empty. FontSize 33 differs from
// the default of 20, which is how the tests tell the two looks apart.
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
  // Asking for the settings window makes the plugin forget which template to apply again, so the
  // rebuild leaves the default 20 although the load had worked.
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
  // The template is read from its file again at the rebuild, not from remembered values. With
  // garbage on disk the font stays at 20, and frames must still draw.
  r.Write("big", "garbage");
  r.RecreateDevice();
  EXPECT_EQ(r.plugin->TickerObject().FontSize, 20);
  ASSERT_EQ(r.plugin->OnStartEffect(), kHostOk);
  EXPECT_EQ(r.plugin->DrawFrame(nullptr, g_quad), kHostOk);
  r.plugin->OnStopEffect();
}

// The log names the look that came back, or the one that could not; a file
// replaced since by one over the size cap or with a DTD is refused, and the
// device set-up goes on.
TEST(TemplateReapply, TheLogNamesTheTemplateAppliedAgain) {
  struct Case {
    const char* name;
    std::string replacement;  // empty: the file as loaded
    std::vector<std::string> lines;
  };
  // All three sections are there, so the document type declaration is the only ground for refusing
  // it.
  const std::string dtd =
      "<!DOCTYPE Config [<!ENTITY a \"aaaaaaaaaa\">]><Config><Background/><Box/><Capture/></Config>";
  const Case cases[] = {
      {"unchanged", "", {"Template loaded: big look"}},
      {"over the cap",
       kBigFont + std::string(kMaxTemplateBytes, ' '),
       {"XML document not loaded: Template file refused: larger than 1 MiB 0x800700DF",
        "Template not loaded: big look"}},
      {"a DTD",
       dtd,
       {"XML document not loaded: Template file refused: it holds a document type declaration 0x80070005",
        "Template not loaded: big look"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReapplyRig r;
    r.Write("big look", kBigFont);
    ASSERT_TRUE(r.plugin->Templates().LoadTemplate(u"big look"));
    if (!c.replacement.empty()) r.Write("big look", c.replacement);
    // The log opens after the first load. Otherwise that load's own "Template loaded" line would
    // satisfy the unchanged case without any second load.
    r.rig.OpenLog(std::string("reapply_") + c.name + ".log");
    r.RecreateDevice();
    const auto log = r.rig.LogMessages();
    LogClose();
    for (const std::string& line : c.lines)
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << ::testing::PrintToString(log);
    EXPECT_EQ(r.plugin->TickerObject().FontSize, c.replacement.empty() ? 33 : 20);
  }
}

// A template loaded while the frames draw the video alone shows at the next
// frame: its band, and its font made.
TEST(TemplateReapply, ATemplateLoadedWhileNothingShowsIsDrawnAtTheNextFrame) {
  ReapplyRig r;
  // An opaque red band (0xAABBGGRR, read as a signed 32-bit number).
  r.Write("band", "<Config><Background/><Box><Color>-16776961</Color><FontSize>30</FontSize></Box><Capture/></Config>");
  ASSERT_EQ(r.plugin->OnStartEffect(), kHostOk);
  // Draws one frame a sixtieth of a second later and tells whether it set a view, the sign that
  // more than the video was drawn. The records are cleared first, so they hold this frame alone.
  auto frame = [&r] {
    auto& calls = r.rig.device->gpu->calls;
    calls.clear();
    r.rig.device->gpu->spriteDraws.clear();
    r.rig.ticks->counter += r.rig.ticks->counterFrequency / 60;
    EXPECT_EQ(r.plugin->DrawFrame(nullptr, g_quad), kHostOk);
    return std::count(calls.begin(), calls.end(), "SetView") != 0;
  };
  bool skipped = false;
  // Gives the plugin up to ten frames to reach the state in which it draws only the video; the
  // load below must bring it out of that state.
  for (int i = 0; i < 10 && !skipped; ++i) skipped = !frame();
  ASSERT_TRUE(skipped) << "the frames never came to draw the video alone";
  ASSERT_TRUE(r.plugin->Templates().LoadTemplate(u"band"));
  EXPECT_TRUE(frame());
  EXPECT_FALSE(r.rig.device->gpu->spriteDraws.empty()) << "the band";
  EXPECT_TRUE(r.plugin->TickerObject().FontReady());
  EXPECT_EQ(r.plugin->TickerObject().FontSize, 30);
  r.plugin->OnStopEffect();
}

}  // namespace
