/*
 * Exercises the template store on a scratch folder: naming, listing, saving, loading, deleting and
 * logging. A test changes the live objects or the scratch files' switches, calls the store, and
 * then compares the files on disk with what the store reported. Width values serve as markers that
 * tell one saved version from another. Files that a save replaces or a delete removes are looked
 * up in the Deleted subfolder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "template_rig.h"

using namespace belumira;

namespace {

using settingstest::TemplateRig;
namespace fs = std::filesystem;

// Directory order is not specified, so lists of more than one name are sorted before they are
// compared.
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
  // Without a documents folder there is nowhere to store anything: the folder name is empty, and
  // saving, loading and listing all come back without a result.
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
  // Blanks and tabs around the name are trimmed and the space inside stays, so the file is
  // "Evening look.qtp".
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
  // "a " is trimmed to "a", so this save meets the first file and replaces it instead of adding a
  // second entry.
  ASSERT_TRUE(rig.store.SaveTemplate(u"a "));
  EXPECT_EQ(rig.store.RefreshTemplateList(), std::vector<std::u16string>{u"a"});
  EXPECT_NE(rig.Read("a").find("<Width>0.5</Width>"), std::string::npos);
}

TEST(TemplateStore, ABlankNameSavesNothing) {
  TemplateRig rig;
  // Each name is empty once trimmed, whichever white space it is made of.
  for (const std::u16string name : {u"", u"   ", u"\t \r\n"}) EXPECT_FALSE(rig.store.SaveTemplate(name));
  EXPECT_TRUE(AllFiles(rig).empty());
}

TEST(TemplateStore, OnlyNamesEndingInTheExtensionAreListedAndAFolderFailsToLoad) {
  TemplateRig rig;
  ASSERT_TRUE(rig.store.SaveTemplate(u"good"));
  ASSERT_TRUE(rig.store.LoadTemplate(u"good"));
  fs::create_directories(rig.files->Folder() / "x.qtp");
  rig.Write("alias", "");
  // Write adds .qtp itself, so other endings are made by renaming. "alias.qtpx" must not be
  // listed: it only begins with the extension.
  fs::rename(rig.files->Folder() / "alias.qtp", rig.files->Folder() / "alias.qtpx");
  rig.Write("UPPER", "");
  fs::rename(rig.files->Folder() / "UPPER.qtp", rig.files->Folder() / "UPPER.QTP");
  // UPPER.QTP is listed, so the extension is matched without regard to case. The folder x.qtp is
  // listed too, as listing goes by the name; only loading it fails.
  EXPECT_EQ(Sorted(rig.store.RefreshTemplateList()), (std::vector<std::u16string>{u"UPPER", u"good", u"x"}));
  EXPECT_FALSE(rig.store.LoadTemplate(u"x"));
  // A failed load leaves the name of the last template that loaded.
  EXPECT_EQ(rig.store.TemplateName(), u"good");
}

TEST(TemplateStore, DeleteRemovesAListedNameAndNothingElse) {
  TemplateRig rig;
  ASSERT_TRUE(rig.store.SaveTemplate(u"one"));
  ASSERT_TRUE(rig.store.SaveTemplate(u"two"));
  // A name made by other means, with a space in front, deleted as listed.
  rig.Write(" spaced", "<Config/>");
  // Deleting takes the name exactly as listed. Trimmed like a name being saved, it would look for
  // "spaced.qtp" and find nothing.
  EXPECT_TRUE(rig.store.DeleteTemplate(u" spaced"));
  EXPECT_TRUE(rig.store.DeleteTemplate(u"one"));
  EXPECT_FALSE(rig.store.DeleteTemplate(u"one"));  // gone already
  EXPECT_EQ(rig.store.RefreshTemplateList(), std::vector<std::u16string>{u"two"});
  fs::create_directories(rig.files->Folder() / "dir.qtp");
  // A folder with the extension is not a template file, so deleting it is refused and it stays in
  // place.
  EXPECT_FALSE(rig.store.DeleteTemplate(u"dir"));
  EXPECT_TRUE(fs::is_directory(rig.files->Folder() / "dir.qtp"));
}

// The files a delete or a replacing save kept, by name, oldest first.
std::vector<std::string> Kept(const TemplateRig& rig) {
  std::vector<std::string> names;
  const fs::path deleted = rig.files->Folder() / "Deleted";
  // Iterating over a folder that does not exist throws, so before the first kept file the answer
  // is an empty list.
  if (!fs::is_directory(deleted)) return names;
  for (const auto& entry : fs::directory_iterator(deleted)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TemplateStore, DeleteKeepsTheFileInTheDeletedFolder) {
  TemplateRig rig;
  rig.imageFrame.Width = 0.5f;
  ASSERT_TRUE(rig.store.SaveTemplate(u"Show look"));
  // Fixing the time makes the kept file's name predictable: the template's name with the timestamp
  // in brackets before the extension.
  rig.files->m_timestamp = u"2026-12-25 21.30.00.000";
  const StoreResult deleted = rig.store.DeleteTemplate(u"Show look");
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(deleted.keptOld);
  EXPECT_TRUE(rig.store.RefreshTemplateList().empty());  // the folder is no template
  ASSERT_EQ(Kept(rig), std::vector<std::string>{"Show look (2026-12-25 21.30.00.000).qtp"});
  EXPECT_NE(ReadFile(rig.files->Folder() / "Deleted" / Kept(rig)[0]).find("<Width>0.5</Width>"), std::string::npos);
  // The same second again: a second name, nothing overwritten.
  ASSERT_TRUE(rig.store.SaveTemplate(u"Show look"));
  ASSERT_TRUE(rig.store.DeleteTemplate(u"Show look"));
  // The name is taken already, so the second file gets "-2" inside the brackets. It sorts last
  // because ')' comes before '-' in ASCII.
  EXPECT_EQ(Kept(rig), (std::vector<std::string>{"Show look (2026-12-25 21.30.00.000).qtp",
                                                 "Show look (2026-12-25 21.30.00.000-2).qtp"}));
}

TEST(TemplateStore, SavingOverANameKeepsTheFileItReplaces) {
  TemplateRig rig;
  rig.imageFrame.Width = 0.25f;
  const StoreResult first = rig.store.SaveTemplate(u"a");
  EXPECT_TRUE(first);
  // Nothing was there to replace, so the first save succeeds without having kept an old file. The
  // second save below does report one.
  EXPECT_FALSE(first.keptOld);
  EXPECT_TRUE(Kept(rig).empty());
  rig.imageFrame.Width = 0.5f;
  const StoreResult second = rig.store.SaveTemplate(u"a");
  EXPECT_TRUE(second);
  EXPECT_TRUE(second.keptOld);
  EXPECT_NE(rig.Read("a").find("<Width>0.5</Width>"), std::string::npos);
  ASSERT_EQ(Kept(rig).size(), 1u);
  // The kept file must hold the earlier width, 0.25, while the template itself now has 0.5.
  EXPECT_NE(ReadFile(rig.files->Folder() / "Deleted" / Kept(rig)[0]).find("<Width>0.25</Width>"), std::string::npos);
}

TEST(TemplateStore, TheNewestKeptFilesStayAndTheUsersOwnAreLeft) {
  TemplateRig rig;
  fs::create_directories(rig.files->Folder() / "Deleted");
  { std::ofstream(rig.files->Folder() / "Deleted" / "mine.qtp") << "<Config/>"; }
  // Three more than the limit, so exactly three must go. The names run ta, tb, tc and on, one
  // letter each round.
  const std::size_t rounds = TemplateStore::kKeptDeleted + 3;
  for (std::size_t i = 0; i < rounds; ++i) {
    ASSERT_TRUE(rig.store.SaveTemplate(u"t" + std::u16string(1, static_cast<char16_t>(u'a' + i))));
    ASSERT_TRUE(rig.store.DeleteTemplate(u"t" + std::u16string(1, static_cast<char16_t>(u'a' + i))));
  }
  std::vector<std::string> kept = Kept(rig);
  // The extra one is mine.qtp, which was put there by hand: it is neither counted towards the
  // limit nor removed.
  ASSERT_EQ(kept.size(), TemplateStore::kKeptDeleted + 1);
  EXPECT_NE(std::find(kept.begin(), kept.end(), "mine.qtp"), kept.end());
  // The three oldest went; the last one is there.
  for (const char* gone : {"ta (", "tb (", "tc ("})
    EXPECT_EQ(std::find_if(kept.begin(), kept.end(), [&](const std::string& k) { return k.rfind(gone, 0) == 0; }),
              kept.end())
        << gone;
  const std::string last = std::string("t") + static_cast<char>('a' + rounds - 1) + " (";
  // rfind with position 0 matches only at the start of the name. The " (" ends the template's
  // name, so only kept copies of that one template match.
  EXPECT_NE(std::find_if(kept.begin(), kept.end(), [&](const std::string& k) { return k.rfind(last, 0) == 0; }),
            kept.end());
}

TEST(TemplateStore, AFileThatCannotBeKeptIsNeitherReplacedNorDeleted) {
  TemplateRig rig;
  rig.imageFrame.Width = 0.25f;
  ASSERT_TRUE(rig.store.SaveTemplate(u"a"));
  // The old file can no longer be moved to the Deleted folder. Keeping it comes before writing the
  // new one or deleting, so both calls stop with the 0.25 file untouched.
  rig.files->m_moveFails = true;
  rig.imageFrame.Width = 0.5f;
  EXPECT_EQ(rig.store.SaveTemplate(u"a").kind, StoreResult::Kind::kOldNotKept);
  EXPECT_NE(rig.Read("a").find("<Width>0.25</Width>"), std::string::npos);
  EXPECT_EQ(rig.store.DeleteTemplate(u"a").kind, StoreResult::Kind::kOldNotKept);
  EXPECT_EQ(rig.store.RefreshTemplateList(), std::vector<std::u16string>{u"a"});
}

TEST(TemplateStore, ALongNameIsKeptUnderAShorterOneWithinThePathLimit) {
  TemplateRig rig;
  // The longest name whose path still fits: the limit less the folder, one separator and the four
  // characters of ".qtp". For this folder of 62 characters that is the limit less 67.
  const std::size_t longest = kMaxPath - rig.store.TemplateFolder().size() - 1 - 4;
  const std::u16string name(longest, u'n');
  ASSERT_TRUE(rig.store.SaveTemplate(name));
  ASSERT_TRUE(rig.store.DeleteTemplate(name));
  ASSERT_EQ(Kept(rig).size(), 1u);
  const std::string kept = Kept(rig)[0];
  // The kept path has a longer folder and a timestamp to fit in, so the template's name is cut
  // until the whole path is exactly at the limit. The extension must survive the cut.
  EXPECT_EQ(rig.store.DeletedFolder().size() + 1 + kept.size(), kMaxPath);
  EXPECT_EQ(kept.substr(kept.size() - 4), ".qtp");
}

TEST(TemplateStore, WhatASaveOrDeleteRefusedSays) {
  TemplateRig rig;
  struct Case {
    std::u16string name;
    StoreResult::Kind kind;
    NameProblem problem;
  };
  // A blank name has a kind of its own and no name problem; the other three share one kind and
  // differ in the problem. The second name holds two forbidden characters, the colon and the
  // slash.
  const Case cases[] = {{u"   ", StoreResult::Kind::kBlankName, NameProblem::None},
                        {u"Show: part 1/2", StoreResult::Kind::kNameRefused, NameProblem::ForbiddenCharacter},
                        {u"CON", StoreResult::Kind::kNameRefused, NameProblem::ReservedDevice},
                        {u"end.", StoreResult::Kind::kNameRefused, NameProblem::TrailingDotOrSpace}};
  for (const Case& c : cases) {
    const StoreResult result = rig.store.SaveTemplate(c.name);
    EXPECT_EQ(result.kind, c.kind) << settingstest::Utf8(c.name);
    EXPECT_EQ(result.nameProblem, c.problem) << settingstest::Utf8(c.name);
  }
  EXPECT_EQ(rig.store.DeleteTemplate(u"absent").kind, StoreResult::Kind::kNotFound);
}

TEST(TemplateStore, AHostileNameIsRefusedAndNothingOutsideTheFolderIsTouched) {
  TemplateRig rig;
  // A file beside the folder, which "..\victim" would reach.
  fs::create_directories(rig.files->Folder());
  // This file would be a valid template, so a load of "..\victim" could fail only because the name
  // is refused.
  const fs::path victim = rig.files->Folder().parent_path() / "victim.qtp";
  { std::ofstream(victim) << "<Config><Background/><Box/><Capture/></Config>"; }
  const std::u16string names[] = {
      u"..\\victim", u"../victim", u"..\\..\\..\\..\\x",      u"C:\\Windows\\x", u"a:b", u"CON", u"nul", u"com1",
      u"end.",       u"end. ",     std::u16string(240, u'n'), u"bell\a"};
  // The list mixes parent folders, a drive, device names in either case, trailing dots, a control
  // character and a path of 307 characters. All three operations must refuse each of them, not
  // just saving.
  for (const std::u16string& name : names) {
    EXPECT_FALSE(rig.store.SaveTemplate(name));
    EXPECT_FALSE(rig.store.LoadTemplate(name));
    EXPECT_FALSE(rig.store.DeleteTemplate(name));
  }
  // Still exactly one file under the root: the victim was not deleted and nothing was added. The
  // scratch files map the drive's path to folders below their root.
  EXPECT_EQ(AllFiles(rig), std::vector<std::string>{"Users/test/Documents/VirtualDJ/Plugins/VideoEffect/victim.qtp"});
  EXPECT_EQ(rig.store.TemplateName(), u"");
}

// A DLL has no console: the parser's reason and place, a refused name and a
// failed delete go to the log.
TEST(TemplateStore, FailuresAreLogged) {
  TemplateRig rig;
  const fs::path logPath = rig.files->Root() / "plugin.log";
  // Closes whatever log is open, so that the lines below go to this test's own file.
  LogClose();
  LogOpenPath(logPath.string().c_str());
  rig.Write("broken", "<Config>\n<Background>\n");
  EXPECT_FALSE(rig.store.LoadTemplate(u"broken"));
  EXPECT_FALSE(rig.store.SaveTemplate(u"..\\x"));
  EXPECT_FALSE(rig.store.DeleteTemplate(u"absent"));
  // Well formed but with only one section, so the document loads and the template is then refused.
  // Both log lines are expected below.
  rig.Write("short", "<Config><Background/></Config>");
  EXPECT_FALSE(rig.store.LoadTemplate(u"short"));
  // The log is closed before it is read back, so all its lines are in the file.
  LogClose();
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  for (const char* line :
       {"XML document not loaded: ", "Error on line ", "broken.qtp\".",
        "Template name refused: a character a file name cannot hold", "Template file could not be deleted: absent",
        "XML document loaded successfully", "Template not loaded: it lacks a section"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
