// The Template page's logic on fake controls and the real template store
// (tinyxml2 on a scratch documents folder).
#include "dialog/template_logic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/log.h"
#include "dialog/fake_page_controls.h"
#include "dialog/resource_ids.h"
#include "settings/template_rig.h"

using namespace belumira;

namespace {
using dialogtest::FakeControls;
using settingstest::TemplateRig;
namespace fs = std::filesystem;

struct TemplatePage : ::testing::Test {
  TemplateRig rig;
  TemplateLogic page{rig.store};
  FakeControls controls;

  TemplatePage() { controls.sortedLists.insert(IDC_TEMPLATE_LIST); }
  std::vector<std::u16string>& List() { return controls.lists[IDC_TEMPLATE_LIST]; }
  void TypeName(const std::u16string& name) { controls.SetText(IDC_TEMPLATE_NAME, name); }
  void Select(const std::u16string& name) {
    const auto& items = List();
    const auto at = std::find(items.begin(), items.end(), name);
    ASSERT_NE(at, items.end());
    controls.SelectListItem(IDC_TEMPLATE_LIST, static_cast<int>(at - items.begin()));
    page.ShowSelectedName(controls);
  }
  std::size_t FilesUnderRoot() const {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(rig.files->Root()))
      if (entry.is_regular_file()) ++count;
    return count;
  }
};

TEST_F(TemplatePage, SaveListsTheNameOnceAtItsSortedPlace) {
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma"}) {
    TypeName(name);
    page.SaveTemplate(controls);
  }
  EXPECT_EQ(List(), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  EXPECT_EQ(controls.texts[IDC_TEMPLATE_NAME], u"gamma");  // the box keeps the name
  // Clicking an entry puts its name in the box; Save replaces that file.
  rig.imageFrame.Width = 0.5f;
  Select(u"beta");
  EXPECT_EQ(controls.texts[IDC_TEMPLATE_NAME], u"beta");
  page.SaveTemplate(controls);
  EXPECT_EQ(List().size(), 3u);
  EXPECT_NE(rig.Read("beta").find("<Width>0.5</Width>"), std::string::npos);
}

TEST_F(TemplatePage, ANameWithSpacesAroundItIsSavedWithout) {
  TypeName(u"  Evening look \t");
  page.SaveTemplate(controls);
  EXPECT_EQ(List(), std::vector<std::u16string>{u"Evening look"});
  EXPECT_TRUE(fs::is_regular_file(rig.files->Folder() / "Evening look.qtp"));
  for (const char16_t* blank : {u"", u"   "}) {
    TypeName(blank);
    page.SaveTemplate(controls);
  }
  EXPECT_EQ(FilesUnderRoot(), 1u);
}

TEST_F(TemplatePage, LoadUsesTheEntryExactlyAsListed) {
  // A file whose name starts with a space: " x.qtp", listed as " x".
  rig.imageFrame.Width = 0.25f;
  TypeName(u"x");
  page.SaveTemplate(controls);
  rig.Write(" x", rig.Read("x"));
  rig.imageFrame.Width = 0.75f;
  TypeName(u"x");
  page.SaveTemplate(controls);
  page.RefreshTemplateList(controls);
  ASSERT_EQ(List().size(), 2u);
  Select(u" x");
  page.LoadSelectedTemplate(controls);
  EXPECT_EQ(rig.imageFrame.Width.load(), 0.25f);
  EXPECT_EQ(rig.store.TemplateName(), u" x");
  Select(u"x");
  page.LoadSelectedTemplate(controls);
  EXPECT_EQ(rig.imageFrame.Width.load(), 0.75f);
  EXPECT_EQ(rig.store.TemplateName(), u"x");
}

TEST_F(TemplatePage, LoadWithoutASelectionChangesNothing) {
  TypeName(u"a");
  page.SaveTemplate(controls);
  rig.imageFrame.Width = 0.5f;
  controls.SelectListItem(IDC_TEMPLATE_LIST, -1);
  page.LoadSelectedTemplate(controls);
  EXPECT_EQ(rig.imageFrame.Width.load(), 0.5f);
  EXPECT_EQ(rig.store.TemplateName(), u"");
}

TEST_F(TemplatePage, DeleteRemovesOnlyTheSelectedListedEntry) {
  for (const char16_t* name : {u"keep", u"drop"}) {
    TypeName(name);
    page.SaveTemplate(controls);
  }
  // Without a selection: no file goes, even one named in the box.
  TypeName(u"keep");
  controls.SelectListItem(IDC_TEMPLATE_LIST, -1);
  page.DeleteSelectedTemplate(controls);
  EXPECT_EQ(controls.texts[IDC_TEMPLATE_NAME], u"");
  EXPECT_EQ(List().size(), 2u);
  // The box's text is not what is deleted: the selected entry is.
  Select(u"drop");
  TypeName(u"keep");
  page.DeleteSelectedTemplate(controls);
  EXPECT_EQ(List(), std::vector<std::u16string>{u"keep"});
  EXPECT_FALSE(fs::exists(rig.files->Folder() / "drop.qtp"));
  EXPECT_TRUE(fs::exists(rig.files->Folder() / "keep.qtp"));
}

TEST_F(TemplatePage, AHostileNameIsRefusedAndNothingIsWrittenOutsideTheFolder) {
  for (const char16_t* name : {u"..\\..\\escape", u"a/b", u"CON", u"c:evil", u"x?"}) {
    TypeName(name);
    page.SaveTemplate(controls);
  }
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(FilesUnderRoot(), 0u);
}

// A refused name is said on the page, not only in the log; a save over a
// name and a delete say where the old file went.
TEST_F(TemplatePage, TheStatusTextSaysWhatASaveOrDeleteDid) {
  const std::pair<std::u16string, std::u16string> refused[] = {
      {u"Show: part 1/2", u"Not saved: a name can't hold \\ / : * ? \" < > |"},
      {u"CON", u"Not saved: that name is a device's (CON, NUL, COM1...)"},
      {u"   ", u"Not saved: type a name first"},
  };
  for (const auto& [name, said] : refused) {
    TypeName(name);
    page.SaveTemplate(controls);
    EXPECT_EQ(controls.texts[IDC_TEMPLATE_STATUS], said);
  }
  EXPECT_TRUE(List().empty());
  TypeName(u"look");
  page.SaveTemplate(controls);
  EXPECT_EQ(controls.texts[IDC_TEMPLATE_STATUS], u"Saved");
  page.SaveTemplate(controls);
  EXPECT_EQ(controls.texts[IDC_TEMPLATE_STATUS], u"Saved; the old file is in the Deleted folder");
  Select(u"look");
  page.DeleteSelectedTemplate(controls);
  EXPECT_EQ(controls.texts[IDC_TEMPLATE_STATUS], u"Deleted; the file is in the Deleted folder");
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(FilesUnderRoot(), 2u);  // both earlier looks, kept
}

}  // namespace
