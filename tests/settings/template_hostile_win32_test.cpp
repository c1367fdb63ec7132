// Hostile template files through the real MSXML path: each is refused
// before or by the parser, or loaded, and a load never applies what a
// refused file holds. The parse times are `make bench`'s
// (belumira_template_timing.exe).
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hostile_templates.h"
#include "msxml_store_rig.h"

using namespace belumira;

namespace {

namespace fs = std::filesystem;

TEST(HostileTemplatesWin32, EachIsRefusedOrLoadedAndARefusedOneChangesNothing) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    settingstest::MsxmlStoreRig rig;
    ImageFrame& image = rig.image;
    Ticker& ticker = rig.ticker;
    TemplateStore& store = rig.store;
    const fs::path folder = rig.MadeFolder();
    for (const settingstest::HostileTemplate& file : settingstest::HostileTemplates()) {
      SCOPED_TRACE(file.name);
      const fs::path path = folder / (std::string(file.name) + ".qtp");
      std::ofstream(path, std::ios::binary).write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
      ticker.SetFont(u"Arial", 20, 0, 0);
      image.Width = 1.0f;
      const bool loaded = store.LoadTemplate(settingstest::AsciiName(file.name), ColorKeyWait::Never);
      if (file.outcome != settingstest::Outcome::Either) {
        EXPECT_EQ(loaded, file.outcome == settingstest::Outcome::Loads);
      }
      // The files that load hold FontSize 33 in their Box; a refused one
      // leaves every setting as it was.
      if (!loaded) {
        EXPECT_EQ(ticker.FontSize, 20);
        EXPECT_EQ(image.Width, 1.0f);
        EXPECT_NE(store.TemplateName(), settingstest::AsciiName(file.name));
      } else {
        EXPECT_EQ(ticker.FontSize, 33);
        EXPECT_EQ(store.TemplateName(), settingstest::AsciiName(file.name));
      }
      // Nothing from outside came in through an entity.
      EXPECT_EQ(image.PicturePath(), u"");
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }
  CoUninitialize();
}

}  // namespace
