// The Image page's logic on fake controls and a real image layer (fake
// decoder and files).
#include "dialog/image_logic.h"

#include <gtest/gtest.h>

#include "dialog/page_fixture.h"
#include "dialog/resource_ids.h"
#include "fakes/fake_layer_platform.h"

using namespace belumira;

namespace {

struct ImagePage : dialogtest::PageFixture<ImageLogic> {
  fakes::FakeLayerPlatform layerFakes;
  ImageFrame frame{layerFakes.Platform()};
  ImageLogic page{frame};

  ImagePage() {
    // The system's change notification: setting the period box's text runs its handler.
    controls.onChange[IDC_IMAGE_PERIOD] = [this] { page.OnPeriodChanged(controls); };
  }
  ~ImagePage() override { layerFakes.decoder->Release(); }
  ImageLogic& Page() override { return page; }
  void TypePeriod(const std::u16string& text) { controls.SetText(IDC_IMAGE_PERIOD, text); }
};

TEST_F(ImagePage, RefreshShowsTheLayerAndTheModeChecks) {
  frame.Width = 0.29f;
  frame.Alpha = 0.5f;
  frame.Aspect = 1;
  frame.SetPicturePath(u"C:\\pictures\\a.bmp");
  frame.Rotator().period = 7.9f;
  frame.SetColorKey(0xFF112233u);
  struct Case {
    std::int32_t enabled, mode;
    bool file, rotator;
  };
  for (const Case& c : {Case{1, 1, true, false}, Case{1, 0, false, true}, Case{0, 1, false, false},
                        Case{0, 0, false, false}, Case{1, 2, false, false}}) {
    frame.ImageEnabled = c.enabled;
    frame.ImageMode = c.mode;
    page.Refresh(controls);
    EXPECT_EQ(controls.checks[IDC_IMAGE_FILE], c.file) << c.enabled << c.mode;
    EXPECT_EQ(controls.checks[IDC_IMAGE_ROTATOR], c.rotator) << c.enabled << c.mode;
  }
  EXPECT_EQ(controls.positions[IDC_IMAGE_WIDTH], 28);
  EXPECT_EQ(controls.positions[IDC_IMAGE_ALPHA], 50);
  EXPECT_EQ(controls.ranges[IDC_IMAGE_VPOS], std::make_pair(0, 100));
  EXPECT_TRUE(controls.checks[IDC_IMAGE_ASPECT]);
  EXPECT_EQ(controls.texts[IDC_IMAGE_PATH], u"C:\\pictures\\a.bmp");
  EXPECT_EQ(controls.texts[IDC_IMAGE_PERIOD], u"7");
  // The refresh's text ran the period handler: 7 s, "Next" off.
  EXPECT_EQ(frame.Rotator().period.load(), 7.0f);
  EXPECT_FALSE(controls.enabledState[IDC_IMAGE_NEXT]);
  EXPECT_EQ(PageValues().g_imageSwatchColor, 0x112233u);  // 0xAABBGGRR packed: the low 24 bits as they are
  // The folder box is never refreshed.
  EXPECT_EQ(controls.textWrites[IDC_IMAGE_FOLDER], 0);
}

TEST_F(ImagePage, TrackbarsAndAspect) {
  page.Refresh(controls);
  Move(IDC_IMAGE_WIDTH, 29);
  EXPECT_EQ(frame.Width.load(), 0.29f);
  EXPECT_EQ(frame.Height.load(), 1.0f);
  Toggle(IDC_IMAGE_ASPECT);
  Move(IDC_IMAGE_WIDTH, 40);
  EXPECT_EQ(frame.Height.load(), 0.40f);
  EXPECT_EQ(controls.positions[IDC_IMAGE_HEIGHT], 40);
  Move(IDC_IMAGE_HEIGHT, 10);
  EXPECT_EQ(frame.Width.load(), 0.10f);
  EXPECT_EQ(controls.positions[IDC_IMAGE_WIDTH], 10);
}

TEST_F(ImagePage, AChosenFileShowsAtOnceOnlyWithImageChecked) {
  choosers.files = {std::u16string(u"C:\\p\\one.bmp"), std::u16string(u"C:\\p\\two.png")};
  Click(IDC_IMAGE_BROWSE);  // "Image" unchecked: only the path is shown
  EXPECT_EQ(controls.texts[IDC_IMAGE_PATH], u"C:\\p\\one.bmp");
  EXPECT_EQ(frame.PicturePath(), u"");
  EXPECT_EQ(frame.ImageEnabled.load(), 0);
  ASSERT_EQ(choosers.fileFilters.size(), 3u);
  EXPECT_EQ(choosers.fileFilters[1].pattern, u"*.jpg;*.jpeg");
  EXPECT_EQ(choosers.fileDefaultExtension, u"bmp");
  EXPECT_EQ(choosers.fileMaxChars, 516u);
  controls.checks[IDC_IMAGE_FILE] = true;
  Click(IDC_IMAGE_BROWSE);
  EXPECT_EQ(frame.PicturePath(), u"C:\\p\\two.png");
  EXPECT_EQ(frame.ImageMode.load(), 1);
  EXPECT_EQ(frame.ImageEnabled.load(), 1);
  EXPECT_EQ(frame.Tint().a, 1.0f);
  // Cancelled: nothing changes.
  choosers.files = {std::nullopt};
  Click(IDC_IMAGE_BROWSE);
  EXPECT_EQ(frame.PicturePath(), u"C:\\p\\two.png");
  EXPECT_EQ(choosers.unanswered, 0);
}

TEST_F(ImagePage, CheckingImageBeforeAnyChoiceDropsATemplatesPicture) {
  frame.SetPicturePath(u"C:\\from\\template.bmp");
  Toggle(IDC_IMAGE_FILE);
  EXPECT_EQ(frame.PicturePath(), u"");
  EXPECT_EQ(frame.ImageEnabled.load(), 1);
  Toggle(IDC_IMAGE_FILE);
  EXPECT_EQ(frame.ImageEnabled.load(), 0);
  EXPECT_EQ(frame.Tint().a, 0.0f);
}

TEST_F(ImagePage, TheTwoModeChecksExcludeEachOther) {
  choosers.files = {std::u16string(u"C:\\p\\one.bmp")};
  Toggle(IDC_IMAGE_FILE);
  Click(IDC_IMAGE_BROWSE);
  ASSERT_EQ(frame.PicturePath(), u"C:\\p\\one.bmp");
  // The rotator with an empty folder box: no folder, the single picture dropped.
  Toggle(IDC_IMAGE_ROTATOR);
  EXPECT_FALSE(controls.checks[IDC_IMAGE_FILE]);
  EXPECT_EQ(frame.ImageMode.load(), 0);
  EXPECT_EQ(frame.ImageEnabled.load(), 1);
  EXPECT_EQ(frame.PicturePath(), u"");
  EXPECT_EQ(frame.Rotator().Folder(), u"");
  Toggle(IDC_IMAGE_FILE);
  EXPECT_FALSE(controls.checks[IDC_IMAGE_ROTATOR]);
  EXPECT_EQ(frame.ImageMode.load(), 1);
  EXPECT_EQ(frame.PicturePath(), u"C:\\p\\one.bmp");
  Toggle(IDC_IMAGE_FILE);
  EXPECT_EQ(frame.ImageEnabled.load(), 0);
}

TEST_F(ImagePage, BackFromTheFolderTheSameFileIsLoadedAgain) {
  choosers.files = {std::u16string(u"C:\\p\\one.bmp")};
  Toggle(IDC_IMAGE_FILE);
  Click(IDC_IMAGE_BROWSE);
  controls.texts[IDC_IMAGE_FOLDER] = u"C:\\shows";
  Toggle(IDC_IMAGE_ROTATOR);  // the path stays set, the folder is shown
  frame.Render(0.0f);         // serves the requests so far
  ASSERT_FALSE(frame.ReloadPending());
  Toggle(IDC_IMAGE_FILE);
  EXPECT_EQ(frame.PicturePath(), u"C:\\p\\one.bmp");
  EXPECT_TRUE(frame.ReloadPending());
}

TEST_F(ImagePage, TheFolderComesFromTheBoxAndTheChooserFillsIt) {
  frame.Rotator().SetFolder(u"C:\\template\\folder");
  controls.checks[IDC_IMAGE_ROTATOR] = true;
  choosers.folders = {std::u16string(u"C:\\shows\\tonight"), std::nullopt};
  Click(IDC_IMAGE_FOLDER_BROWSE);
  EXPECT_EQ(controls.texts[IDC_IMAGE_FOLDER], u"C:\\shows\\tonight");
  EXPECT_EQ(page.FolderBuffer(), u"C:\\shows\\tonight");
  EXPECT_EQ(frame.Rotator().Folder(), u"C:\\shows\\tonight");
  EXPECT_EQ(frame.ImageMode.load(), 0);
  Click(IDC_IMAGE_FOLDER_BROWSE);  // cancelled
  EXPECT_EQ(frame.Rotator().Folder(), u"C:\\shows\\tonight");
  // Unchecked: file mode, nothing shown.
  Toggle(IDC_IMAGE_ROTATOR);
  EXPECT_EQ(frame.ImageMode.load(), 1);
  EXPECT_EQ(frame.ImageEnabled.load(), 0);
}

// A host draws between the user's clicks: the frames after the folder's
// chooser (the rotator still unchecked) drop the file's picture; checking
// the rotator must then ask for the folder's first picture, or with a
// period of 0 nothing would show until "Next".
TEST_F(ImagePage, CheckingTheFolderAfterFramesAsksForItsFirstPicture) {
  choosers.files = {std::u16string(u"C:\\p\\one.bmp")};
  Toggle(IDC_IMAGE_FILE);
  Click(IDC_IMAGE_BROWSE);
  TypePeriod(u"0");
  choosers.folders = {std::u16string(u"C:\\shows")};
  Click(IDC_IMAGE_FOLDER_BROWSE);
  frame.Render(0.0f);
  frame.Render(0.0f);
  ASSERT_FALSE(frame.ReloadPending());
  Toggle(IDC_IMAGE_ROTATOR);
  EXPECT_EQ(frame.ImageMode.load(), 0);
  EXPECT_TRUE(frame.ReloadPending());
}

// Typed key by key, then the entry ends (focus gone or Enter): a whole
// value in 0..300 is taken while typing; at the end the number is clamped
// and the box shows the period in force.
TEST_F(ImagePage, ThePeriodBoxTakesWholeValuesClampsAndShowsThePeriod) {
  const struct {
    std::u16string text;
    float period;
    bool next;
    std::u16string shown;
  } cases[] = {
      {u"12", 12.0f, false, u"12"},    {u"0", 0.0f, true, u"0"},          {u"300", 300.0f, false, u"300"},
      {u"301", 300.0f, false, u"300"}, {u"99999", 300.0f, false, u"300"}, {u"-5", 0.0f, true, u"0"},
      {u"abc", 7.0f, false, u"7"},     {u"5x", 5.0f, false, u"5"},        {u"99999999999", 300.0f, false, u"300"}};
  for (const auto& c : cases) {
    TypePeriod(u"7");
    for (std::size_t n = 1; n <= c.text.size(); ++n) {
      TypePeriod(c.text.substr(0, n));
      EXPECT_EQ(controls.texts[IDC_IMAGE_PERIOD], c.text.substr(0, n));  // as typed, while typing
    }
    page.OnPeriodCommitted(controls);
    const std::string typed(c.text.begin(), c.text.end());
    EXPECT_EQ(frame.Rotator().period.load(), c.period) << typed;
    EXPECT_EQ(controls.enabledState[IDC_IMAGE_NEXT], c.next) << typed;
    EXPECT_EQ(controls.texts[IDC_IMAGE_PERIOD], c.shown) << typed;
  }
}

// While "301" is typed on the way to something else, the rotation never
// stops: "3" and "30" are periods, "301" is not yet anything.
TEST_F(ImagePage, AnOutOfRangePeriodWhileTypingLeavesThePeriodInForce) {
  TypePeriod(u"3");
  TypePeriod(u"30");
  TypePeriod(u"301");
  EXPECT_EQ(frame.Rotator().period.load(), 30.0f);
  EXPECT_FALSE(controls.enabledState[IDC_IMAGE_NEXT]);
  // An emptied box changes nothing, also when the entry ends.
  TypePeriod(u"");
  page.OnPeriodCommitted(controls);
  EXPECT_EQ(frame.Rotator().period.load(), 30.0f);
  EXPECT_EQ(controls.texts[IDC_IMAGE_PERIOD], u"30");
}

TEST_F(ImagePage, NextAsksForTheNextPicture) {
  ASSERT_FALSE(frame.ReloadPending());
  Click(IDC_IMAGE_NEXT);
  EXPECT_TRUE(frame.ReloadPending());
}

TEST_F(ImagePage, TheKeyColourAndItsCheck) {
  choosers.colors = {0x0000FF00u, std::nullopt};
  Click(IDC_IMAGE_PICK_KEY);
  EXPECT_EQ(choosers.colorInitial, 0u);
  EXPECT_EQ(PageValues().g_imageSwatchColor, 0x00FF00u);
  EXPECT_EQ(frame.ColorKey().g, 1.0f);
  EXPECT_EQ(frame.ColorKeyEnabled.load(), 0);
  EXPECT_EQ(controls.repaints[IDC_IMAGE_SWATCH], 1);
  Click(IDC_IMAGE_PICK_KEY);  // cancelled
  EXPECT_EQ(PageValues().g_imageSwatchColor, 0x00FF00u);
  EXPECT_EQ(controls.repaints[IDC_IMAGE_SWATCH], 1);
  Toggle(IDC_IMAGE_COLORKEY);
  EXPECT_EQ(frame.ColorKeyEnabled.load(), 1);
  Toggle(IDC_IMAGE_COLORKEY);
  EXPECT_EQ(frame.ColorKeyEnabled.load(), 0);
}

}  // namespace
