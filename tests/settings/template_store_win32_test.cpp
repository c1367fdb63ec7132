// The template store over real MSXML and the prefix's real documents folder.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fixture_look.h"
#include "msxml_store_rig.h"
#include "plugin/sms_ticker.h"
#include "support/hidden_d3d9_device.h"
#include "template_platform_win32.h"

using namespace belumira;

namespace {

namespace fs = std::filesystem;
using belumira::TemplateStore;

// The rig is a base class, so it is constructed before SetUp initialises COM and destroyed after
// TearDown has ended it.
class StoreWin32 : public ::testing::Test, protected settingstest::MsxmlStoreRig {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, the answer when COM was already initialised on this thread.
    // That too needs its own CoUninitialize, done in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // wchar_t and char16_t are both 16 bits wide on Windows, so the path is passed on without
    // conversion.
    m_folder = fs::path(reinterpret_cast<const wchar_t*>(store.TemplateFolder().c_str()));
    ASSERT_FALSE(m_folder.empty());
    Clean();
  }
  void TearDown() override {
    Clean();
    CoUninitialize();
  }
  // The folder is the real one and may hold other templates, so only the names these tests use are
  // removed. A test with a new name has to add it here. remove_all is needed because x.qtp is a
  // folder.
  void Clean() {
    std::error_code ignored;
    for (const char* name : {"wine test.qtp", "x.qtp", "broken.qtp", "replace.qtp"})
      fs::remove_all(m_folder / name, ignored);
    fs::remove(m_folder.parent_path() / "escaped.qtp", ignored);
  }
  std::vector<std::u16string> List() {
    std::vector<std::u16string> names = store.RefreshTemplateList();
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Listed(const std::u16string& name) {
    const auto names = List();
    // Looks for one name instead of comparing the whole list, since other templates may be
    // present. A name listed twice fails.
    return std::count(names.begin(), names.end(), name) == 1;
  }

  fs::path m_folder;
};

TEST_F(StoreWin32, SaveListLoadDeleteInTheDocumentsFolder) {
  settingstest::ApplyFixtureLook(image, ticker, camera, inv);
  ASSERT_TRUE(store.SaveTemplate(u"  wine test  "));
  ASSERT_TRUE(fs::is_regular_file(m_folder / "wine test.qtp"));
  // The reference file of the native tests, beside this program.
  fs::copy_file(m_folder / "wine test.qtp", "msxml_written.qtp", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(Listed(u"wine test"));

  // A second rig with objects of its own: the look it shows after the load can have come only from
  // the file.
  settingstest::MsxmlStoreRig other(files);
  ASSERT_TRUE(other.store.LoadTemplate(u"wine test"));
  settingstest::ExpectFixtureLook(other.image, other.ticker, other.camera, other.inv);
  EXPECT_EQ(other.store.TemplateName(), u"wine test");

  EXPECT_TRUE(store.DeleteTemplate(u"wine test"));
  EXPECT_FALSE(fs::exists(m_folder / "wine test.qtp"));
  EXPECT_FALSE(Listed(u"wine test"));
}

TEST_F(StoreWin32, SavingAgainReplacesTheFile) {
  ASSERT_TRUE(store.SaveTemplate(u"replace"));
  image.Width = 0.5f;
  ASSERT_TRUE(store.SaveTemplate(u"replace"));
  EXPECT_TRUE(Listed(u"replace"));
  // Moves the live value away from the saved 0.5, so the check below passes only if the load wrote
  // it back.
  image.Width = 1.0f;
  ASSERT_TRUE(store.LoadTemplate(u"replace"));
  EXPECT_EQ(image.Width, 0.5f);
}

TEST_F(StoreWin32, AFolderNamedLikeATemplateIsListedAndFailsToLoad) {
  ASSERT_TRUE(store.SaveTemplate(u"replace"));
  ASSERT_TRUE(store.LoadTemplate(u"replace"));
  fs::create_directories(m_folder / "x.qtp");
  EXPECT_TRUE(Listed(u"x"));
  EXPECT_FALSE(store.LoadTemplate(u"x"));
  // A readable width stands before the point where the file breaks off. The width staying 1.0
  // shows that nothing is applied from a document that fails to parse.
  std::ofstream(m_folder / "broken.qtp") << "<Config><Background><Width>0.1</Width>";
  EXPECT_FALSE(store.LoadTemplate(u"broken"));
  EXPECT_EQ(image.Width, 1.0f);
  EXPECT_EQ(store.TemplateName(), u"replace");
}

TEST_F(StoreWin32, AHostileNameIsRefusedWithNothingWrittenOutside) {
  for (const std::u16string name : {u"..\\escaped", u"../escaped", u"CON", u"a:escaped", u"escaped."}) {
    EXPECT_FALSE(store.SaveTemplate(name));
    EXPECT_FALSE(store.DeleteTemplate(name));
  }
  EXPECT_FALSE(fs::exists(m_folder.parent_path() / "escaped.qtp"));
  // On NTFS "a:escaped" would name a stream of a file called "a", so that file is looked for as
  // well.
  EXPECT_FALSE(fs::exists(m_folder / "a"));
}

TEST_F(StoreWin32, TheTemplateIsAppliedAgainAfterTheHostRebuildsItsDevice) {
  testsupport::HiddenD3D9Device device;
  ASSERT_TRUE(device.Create(640, 360));
  // This is the rig's ticker, not the plugin's. It only supplies the 33 points and the bold flag
  // for the saved file.
  ticker.SetFont(u"Arial", 33, 1, 0);
  ASSERT_TRUE(store.SaveTemplate(u"replace"));

  auto* plugin = new SMSTicker(settingstest::TemplatePlatformWin32(files));
  // The plugin finds its device in this member, so it is set before OnDXInit. The device is
  // declared first and outlives the plugin, which is released at the end of the test.
  plugin->D3DDevice = reinterpret_cast<HostDevice*>(device.Get());
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_TRUE(plugin->Templates().LoadTemplate(u"replace"));
  EXPECT_EQ(plugin->TickerObject().FontSize, 33);
  ASSERT_EQ(plugin->OnDXClose(), kHostOk);
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  EXPECT_EQ(plugin->TickerObject().FontSize, 33);
  EXPECT_EQ(plugin->TickerObject().FontBold, 1);
  HostWindow window = nullptr;
  // From here on no template is applied again, so the next rebuild ends at the default of 20
  // points.
  plugin->ProvideSettingsWindow(&window);
  ASSERT_EQ(plugin->OnDXClose(), kHostOk);
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  EXPECT_EQ(plugin->TickerObject().FontSize, 20);
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

}  // namespace
