#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/log.h"
#include "template_rig.h"

using namespace belumira;

namespace {

using settingstest::TemplateRig;
namespace fs = std::filesystem;

std::vector<std::u16string> Sorted(std::vector<std::u16string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Every file under the scratch root, relative to it.
std::vector<std::string> AllFiles(const TemplateRig& rig) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(rig.files->Root()))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), rig.files->Root()).string());
  return files;
}

TEST(TemplateStore, TheFolderIsUnderTheDocumentsFolder) {
  TemplateRig rig;
  EXPECT_EQ(rig.store.TemplateFolder(), u"C:\\Users\\test\\Documents\\VirtualDJ\\Plugins\\VideoEffect\\Belumira");
  rig.files->m_documentsKnown = false;
  EXPECT_EQ(rig.store.TemplateFolder(), u"");
  EXPECT_FALSE(rig.store.SaveTemplate(u"x"));
  EXPECT_FALSE(rig.store.LoadTemplate(u"x"));
  EXPECT_TRUE(rig.store.RefreshTemplateList().empty());
}

TEST(TemplateStore, AFirstSaveCreatesTheMissingFoldersAndTheListShowsIt) {
  TemplateRig rig;
  EXPECT_TRUE(rig.store.RefreshTemplateList().empty());
  EXPECT_FALSE(fs::exists(rig.files->Folder()));  // listing never creates it
  ASSERT_TRUE(rig.store.SaveTemplate(u"  Evening look \t"));
  EXPECT_TRUE(fs::is_regular_file(rig.files->Folder() / "Evening look.qtp"));
  EXPECT_EQ(rig.store.RefreshTemplateList(), std::vector<std::u16string>{u"Evening look"});
  EXPECT_TRUE(rig.store.LoadTemplate(u"Evening look"));
  EXPECT_EQ(rig.store.TemplateName(), u"Evening look");
}

TEST(TemplateStore, SavingAListedNameReplacesItsFile) {
  TemplateRig rig;
  ASSERT_TRUE(rig.store.SaveTemplate(u"a"));
  rig.imageFrame.Width = 0.5f;
  ASSERT_TRUE(rig.store.SaveTemplate(u"a "));
  EXPECT_EQ(rig.store.RefreshTemplateList(), std::vector<std::u16string>{u"a"});
  EXPECT_NE(rig.Read("a").find("<Width>0.5</Width>"), std::string::npos);
}

TEST(TemplateStore, ABlankNameSavesNothing) {
  TemplateRig rig;
  for (const std::u16string name : {u"", u"   ", u"\t \r\n"}) EXPECT_FALSE(rig.store.SaveTemplate(name));
  EXPECT_TRUE(AllFiles(rig).empty());
}

TEST(TemplateStore, OnlyNamesEndingInTheExtensionAreListedAndAFolderFailsToLoad) {
  TemplateRig rig;
  ASSERT_TRUE(rig.store.SaveTemplate(u"good"));
  ASSERT_TRUE(rig.store.LoadTemplate(u"good"));
  fs::create_directories(rig.files->Folder() / "x.qtp");
  rig.Write("alias", "");
  fs::rename(rig.files->Folder() / "alias.qtp", rig.files->Folder() / "alias.qtpx");
  rig.Write("UPPER", "");
  fs::rename(rig.files->Folder() / "UPPER.qtp", rig.files->Folder() / "UPPER.QTP");
  EXPECT_EQ(Sorted(rig.store.RefreshTemplateList()), (std::vector<std::u16string>{u"UPPER", u"good", u"x"}));
  EXPECT_FALSE(rig.store.LoadTemplate(u"x"));
  EXPECT_EQ(rig.store.TemplateName(), u"good");
}

TEST(TemplateStore, DeleteRemovesAListedNameAndNothingElse) {
  TemplateRig rig;
  ASSERT_TRUE(rig.store.SaveTemplate(u"one"));
  ASSERT_TRUE(rig.store.SaveTemplate(u"two"));
  // A name made by other means, with a space in front, deleted as listed.
  rig.Write(" spaced", "<Config/>");
  EXPECT_TRUE(rig.store.DeleteTemplate(u" spaced"));
  EXPECT_TRUE(rig.store.DeleteTemplate(u"one"));
  EXPECT_FALSE(rig.store.DeleteTemplate(u"one"));  // gone already
  EXPECT_EQ(rig.store.RefreshTemplateList(), std::vector<std::u16string>{u"two"});
  fs::create_directories(rig.files->Folder() / "dir.qtp");
  EXPECT_FALSE(rig.store.DeleteTemplate(u"dir"));
  EXPECT_TRUE(fs::is_directory(rig.files->Folder() / "dir.qtp"));
}

TEST(TemplateStore, AHostileNameIsRefusedAndNothingOutsideTheFolderIsTouched) {
  TemplateRig rig;
  // A file beside the folder, which "..\victim" would reach.
  fs::create_directories(rig.files->Folder());
  const fs::path victim = rig.files->Folder().parent_path() / "victim.qtp";
  { std::ofstream(victim) << "<Config><Background/><Box/><Capture/></Config>"; }
  const std::u16string names[] = {u"..\\victim", u"../victim", u"..\\..\\..\\..\\x", u"C:\\Windows\\x", u"a:b",
                                  u"CON", u"nul", u"com1", u"end.", u"end. ", std::u16string(240, u'n'),
                                  u"bell\a"};
  for (const std::u16string& name : names) {
    EXPECT_FALSE(rig.store.SaveTemplate(name));
    EXPECT_FALSE(rig.store.LoadTemplate(name));
    EXPECT_FALSE(rig.store.DeleteTemplate(name));
  }
  EXPECT_EQ(AllFiles(rig), std::vector<std::string>{
                               "Users/test/Documents/VirtualDJ/Plugins/VideoEffect/victim.qtp"});
  EXPECT_EQ(rig.store.TemplateName(), u"");
}

// A DLL has no console: the parser's reason and place, a refused name and a
// failed delete go to the log.
TEST(TemplateStore, FailuresAreLogged) {
  TemplateRig rig;
  const fs::path logPath = rig.files->Root() / "plugin.log";
  LogClose();
  LogOpenPath(logPath.string().c_str());
  rig.Write("broken", "<Config>\n<Background>\n");
  EXPECT_FALSE(rig.store.LoadTemplate(u"broken"));
  EXPECT_FALSE(rig.store.SaveTemplate(u"..\\x"));
  EXPECT_FALSE(rig.store.DeleteTemplate(u"absent"));
  rig.Write("short", "<Config><Background/></Config>");
  EXPECT_FALSE(rig.store.LoadTemplate(u"short"));
  LogClose();
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  for (const char* line : {"XML document not loaded: ", "Error on line ", "broken.qtp\".",
                           "Template name refused: a character a file name cannot hold",
                           "Template file could not be deleted: absent", "XML document loaded successfully",
                           "Template not loaded: it lacks a section"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
