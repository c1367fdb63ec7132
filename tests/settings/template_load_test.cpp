/*
 * Checks what saving a template writes and what loading one does to the live picture layer,
 * ticker, camera frame and z-order flag. A test makes its own TemplateRig, sets some live values,
 * then either saves and reads back the text or loads text built with Section, and compares the
 * live objects afterwards. The loader takes the three sections by position and the keys inside
 * them by name. A file without all three sections is refused whole, while a bad value in a good
 * file costs only its own setting. Many expected values are therefore simply the defaults, which
 * the first test spells out.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "base/log.h"
#include "template_rig.h"

using namespace belumira;

namespace {

using settingstest::Config;
using settingstest::KeyValues;
using settingstest::Section;
using settingstest::TemplateRig;
using settingstest::Utf16;

// A load needs all three sections in place, so a test of one section passes these for the others.
// A section with no keys leaves its object as it was.
const std::string kEmptyBackground = Section("Background", {});
const std::string kEmptyBox = Section("Box", {});
const std::string kEmptyCapture = Section("Capture", {});

// The element texts of one section of a saved file, in file order.
KeyValues SavedKeys(const std::string& file, int section) {
  tinyxml2::XMLDocument doc;
  // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning
  // KeyValues cannot do. After a failed parse the null checks below lead to an empty list, so the
  // caller's comparison fails too.
  EXPECT_EQ(doc.Parse(file.c_str()), tinyxml2::XML_SUCCESS);
  KeyValues keys;
  const tinyxml2::XMLElement* s = doc.RootElement() ? doc.RootElement()->FirstChildElement() : nullptr;
  // Stops early when the sections run out, leaving s null. A section number past the end thus
  // gives an empty list.
  for (int i = 0; s != nullptr && i < section; ++i) s = s->NextSiblingElement();
  // GetText is null for an element without text, such as an empty ImagePath. It is stored as "" so
  // that the key still counts in the comparison.
  for (const tinyxml2::XMLElement* k = s ? s->FirstChildElement() : nullptr; k; k = k->NextSiblingElement())
    keys.emplace_back(k->Name(), k->GetText() ? k->GetText() : "");
  return keys;
}

TEST(TemplateSave, ANewPluginsTemplateHoldsTheDefaultsInTheFilesOrder) {
  TemplateRig rig;
  ASSERT_TRUE(rig.store.SaveTemplate(u"defaults"));
  const std::string file = rig.Read("defaults");
  // rfind with start position 0 can match only at the very beginning, so this also proves that no
  // declaration or white space comes before the root.
  EXPECT_EQ(file.rfind("<Config><Background><Width>1</Width>", 0), 0u) << file;
  // The lists compare names, values, order and length, so an added, dropped or moved key fails
  // here. Colours are written as signed 32-bit decimals: -1 is 0xFFFFFFFF, and the ColorKey of
  // -16777216 is 0xFF000000.
  EXPECT_EQ(SavedKeys(file, 0), (KeyValues{{"Width", "1"},
                                           {"Height", "1"},
                                           {"HPos", "0"},
                                           {"VPos", "0"},
                                           {"Alpha", "1"},
                                           {"Color", "-1"},
                                           {"ImagePath", ""},
                                           {"Aspect", "0"},
                                           {"ImageEnabled", "0"},
                                           {"ImageMode", "1"},
                                           {"RotatorTime", "5"},
                                           {"RotatorDir", ""},
                                           {"ColorKeyEnabled", "0"},
                                           {"ColorKey", "-16777216"}}));
  // Here the top byte of the colours is zero, so they come out positive: 16777215 is 0x00FFFFFF
  // and 255 is 0x000000FF.
  EXPECT_EQ(SavedKeys(file, 1),
            (KeyValues{{"Width", "1"},         {"Height", "1"},         {"HPos", "0"},         {"VPos", "0"},
                       {"Alpha", "1"},         {"Padding", "1"},        {"Color", "16777215"}, {"ImagePath", ""},
                       {"BackMessages", "10"}, {"FontName", "Arial"},   {"FontSize", "20"},    {"FontItalic", "0"},
                       {"FontBold", "0"},      {"StrictScroll", "0"},   {"FontColor", "255"},  {"TextDirection", "1"},
                       {"TextSpeed", "20"},    {"VerticalScroll", "0"}, {"ImageEnabled", "0"}, {"TextAlpha", "1"},
                       {"Aspect", "0"}}));
  EXPECT_EQ(SavedKeys(file, 2), (KeyValues{{"Width", "1"},
                                           {"Height", "1"},
                                           {"HPos", "0"},
                                           {"VPos", "0"},
                                           {"Alpha", "1"},
                                           {"DeviceIndex", "-1"},
                                           {"FlipX", "0"},
                                           {"FlipY", "0"},
                                           {"Aspect", "0"},
                                           {"InvZOrder", "0"}}));
}

TEST(TemplateSave, AFloatSettingIsWrittenAsTheDoubleOfItsFloat) {
  TemplateRig rig;
  rig.imageFrame.Alpha = 0.35f;
  ASSERT_TRUE(rig.store.SaveTemplate(u"f"));
  // Alpha is the fifth key, after Width, Height, HPos and VPos. The nearest float to 0.35 is
  // slightly below it, and widening it to a double makes the difference visible in the text.
  // Writing a rounded "0.35" would fail.
  EXPECT_EQ(SavedKeys(rig.Read("f"), 0)[4], (std::pair<std::string, std::string>{"Alpha", "0.3499999940395355"}));
}

// Uses two rigs so that nothing can survive in memory: only the file's text passes from one to the
// other. The values set differ from the defaults, so a key that is not saved or not loaded shows
// up as a default in the second rig.
TEST(TemplateLoad, SavedSettingsComeBackExactly) {
  TemplateRig from;
  from.imageFrame.Width = 0.37f;
  from.imageFrame.HPos = 0.123f;
  from.imageFrame.SetTint(0x80402010);
  from.imageFrame.ImageMode = 0;
  from.imageFrame.Rotator().SetFolder(u"C:\\pictures");
  from.imageFrame.Rotator().period = 7.0f;
  from.ticker.Padding = 0.3f;
  from.ticker.SetBoxColor(0x7F00A0FF);
  from.ticker.SetTextColor(0x00336699);
  from.ticker.SetFont(u"Courier New", 33, 1, 1);
  from.ticker.SetSpeed(42.0f);
  from.ticker.SetDirection(kTextUpToDown);
  from.ticker.TextAlpha = 0.65f;
  from.ticker.BackMessages = 3;
  from.cameraFrame.VPos = 0.71f;
  from.invZOrder = 1;
  ASSERT_TRUE(from.store.SaveTemplate(u"look"));

  TemplateRig to;
  to.Write("look", from.Read("look"));
  ASSERT_TRUE(to.Load("look"));
  // Exact equality is meant. Nine significant digits are enough to restore a float, and the saved
  // text of a fraction carries more, so no tolerance is needed.
  EXPECT_EQ(to.imageFrame.Width, 0.37f);
  EXPECT_EQ(to.imageFrame.HPos, 0.123f);
  // Red is the lowest byte of the number given to SetTint and alpha the highest: 0x80402010 has
  // red 0x10, green 0x20, blue 0x40 and alpha 0x80.
  EXPECT_EQ(to.imageFrame.Tint().r, 0x10 / 255.0f);
  EXPECT_EQ(to.imageFrame.Tint().a, 0x80 / 255.0f);
  EXPECT_EQ(to.imageFrame.ImageMode, 0);
  EXPECT_EQ(to.imageFrame.Rotator().Folder(), u"C:\\pictures");
  EXPECT_EQ(to.imageFrame.Rotator().period, 7.0f);
  EXPECT_EQ(to.ticker.Padding, 0.3f);
  EXPECT_EQ(to.ticker.BoxColor().ToArgb(), from.ticker.BoxColor().ToArgb());
  // The text colour has the same byte order, so blue is bits 16 to 23: 0x33 in 0x00336699.
  EXPECT_EQ(to.ticker.TextColor().b, 0x33 / 255.0f);
  EXPECT_EQ(to.ticker.GetFontName(), u"Courier New");
  EXPECT_EQ(to.ticker.FontSize, 33);
  EXPECT_EQ(to.ticker.FontBold, 1);
  EXPECT_EQ(to.ticker.MotionSpeed(), 42.0f);
  EXPECT_EQ(to.ticker.TextDirection, kTextUpToDown);
  EXPECT_EQ(to.ticker.TextAlpha, 0.65f);
  EXPECT_EQ(to.ticker.BackMessages, 3);
  EXPECT_EQ(to.cameraFrame.VPos, 0.71f);
  EXPECT_EQ(to.invZOrder, 1);
  EXPECT_EQ(to.store.TemplateName(), u"look");
}

// Saving puts ColorKey last in Background and Aspect last in Box. Here both come first, and most
// keys are absent, so the loader can depend neither on the saved order nor on a complete list.
TEST(TemplateLoad, KeysInAnotherOrderLoadTheSame) {
  TemplateRig rig;
  ASSERT_TRUE(rig.LoadText(Section("Background", {{"ColorKey", "-16777216"}, {"Alpha", "0.5"}, {"Width", "0.25"}}),
                           Section("Box", {{"Aspect", "1"}, {"FontSize", "30"}, {"Width", "0.5"}}), kEmptyCapture));
  EXPECT_EQ(rig.imageFrame.Width, 0.25f);
  EXPECT_EQ(rig.imageFrame.Alpha, 0.5f);
  EXPECT_EQ(rig.ticker.Width, 0.5f);
  EXPECT_EQ(rig.ticker.Aspect, 1);
  EXPECT_EQ(rig.ticker.FontSize, 30);
}

// The third section is called Camera instead of Capture and its Width still reaches the camera
// frame. Swapping two sections in a file would therefore apply them to the wrong objects, whatever
// their names.
TEST(TemplateLoad, SectionsAreTakenByPositionNotByName) {
  TemplateRig rig;
  ASSERT_TRUE(rig.LoadText(kEmptyBackground, kEmptyBox, Section("Camera", {{"Width", "0.4"}})));
  EXPECT_EQ(rig.cameraFrame.Width, 0.4f);
}

// Neither spelling matches Width, which keeps its default of 1. The load still succeeds, so an
// unknown key is no reason to refuse a file.
TEST(TemplateLoad, KeyNamesAreCaseSensitive) {
  TemplateRig rig;
  ASSERT_TRUE(rig.LoadText(Section("Background", {{"WIDTH", "0.3"}, {"width", "0.2"}}), kEmptyBox, kEmptyCapture));
  EXPECT_EQ(rig.imageFrame.Width, 1.0f);
}

// Only elements count as sections. If the comment before Box were counted, Box would move to third
// place; the three different widths show that each section reached its own object.
TEST(TemplateLoad, ADeclarationCommentOrWhiteSpaceDoesNotShiftTheSections) {
  TemplateRig rig;
  rig.Write("edited",
            "<?xml version=\"1.0\"?>\n<!-- by hand -->\n<Config>\n  <Background><Width>0.5</Width></Background>\n"
            "  <!-- box -->\n  <Box><Width>0.6</Width></Box>\n  <Capture><Width>0.7</Width></Capture>\n</Config>\n");
  ASSERT_TRUE(rig.Load("edited"));
  EXPECT_EQ(rig.imageFrame.Width, 0.5f);
  EXPECT_EQ(rig.ticker.Width, 0.6f);
  EXPECT_EQ(rig.cameraFrame.Width, 0.7f);
}

TEST(TemplateLoad, AFileWithoutAllThreeSectionsChangesNothing) {
  TemplateRig rig;
  // A good load first, so that the template name is set and a failed load that clears or replaces
  // it is noticed.
  rig.Write("good", Config(kEmptyBackground, kEmptyBox, kEmptyCapture));
  ASSERT_TRUE(rig.Load("good"));
  // Too few sections, none, an unclosed element, plain text and an empty file. Two of them hold a
  // readable Width of 0.5 that must not arrive, so the whole document has to be checked before the
  // first setting is applied.
  for (const std::string text : {"<Config><Background><Width>0.5</Width></Background><Box/></Config>", "<Config/>",
                                 "<Config><Background><Width>0.5</Width>", "not xml at all", ""}) {
    rig.Write("bad", text);
    EXPECT_FALSE(rig.Load("bad")) << text;
    EXPECT_EQ(rig.imageFrame.Width, 1.0f) << text;
    EXPECT_EQ(rig.store.TemplateName(), u"good") << text;
  }
  // A name without a file fails in the same way and also keeps the last good name.
  EXPECT_FALSE(rig.Load("missing"));
  EXPECT_EQ(rig.store.TemplateName(), u"good");
}

// With ImageEnabled at 0 both the flag and the path stay as they are, even though the file has an
// empty ImagePath and the mode that takes a path. Loading a template saved with the defaults
// therefore leaves a shown picture in place.
TEST(TemplateLoad, ImageEnabledZeroNeverSwitchesAPictureOff) {
  TemplateRig rig;
  rig.imageFrame.ImageEnabled = 1;
  rig.imageFrame.SetPicturePath(u"C:\\shown.png");
  ASSERT_TRUE(rig.LoadText(Section("Background", {{"ImageEnabled", "0"}, {"ImagePath", ""}, {"ImageMode", "1"}}),
                           kEmptyBox, kEmptyCapture));
  EXPECT_EQ(rig.imageFrame.ImageEnabled, 1);
  EXPECT_EQ(rig.imageFrame.PicturePath(), u"C:\\shown.png");
}

TEST(TemplateLoad, ImageEnabledOneTakesThePathInFileModeAndDropsItInTheOthers) {
  struct Case {
    const char* mode;
    std::u16string path;
  };
  // Mode 1 takes the file's path. Modes 0 and 2 end with an empty path, neither the old picture
  // nor the new one. The mode follows the path in the text, so the path alone cannot settle the
  // outcome.
  for (const Case& c : {Case{"1", u"C:\\new.png"}, Case{"0", u""}, Case{"2", u""}}) {
    TemplateRig rig;
    rig.imageFrame.SetPicturePath(u"C:\\old.png");
    ASSERT_TRUE(rig.LoadText(
        Section(
            "Background",
            {{"ImageEnabled", "1"}, {"ImagePath", "C:\\new.png"}, {"ImageMode", c.mode}, {"RotatorDir", "C:\\folder"}}),
        kEmptyBox, kEmptyCapture));
    EXPECT_EQ(rig.imageFrame.ImageEnabled, 1) << c.mode;
    EXPECT_EQ(rig.imageFrame.PicturePath(), c.path) << c.mode;
    // A reload is due in all three modes, and the rotator's folder is taken in all of them too,
    // even where the mode does not use it.
    EXPECT_TRUE(rig.imageFrame.ReloadPending()) << c.mode;
    EXPECT_EQ(rig.imageFrame.Rotator().Folder(), u"C:\\folder");
  }
}

TEST(TemplateLoad, InvZOrderTakesZeroOrOneAndNothingElse) {
  struct Case {
    std::int32_t before;
    const char* value;
    std::int32_t after;
  };
  // Out-of-range values are tried against a start that clamping would change: 2 clamped to 1 would
  // alter the 0, and -1 clamped to 0 would alter the 1. Both must be ignored instead.
  for (const Case& c : {Case{1, "0", 0}, Case{0, "1", 1}, Case{0, "2", 0}, Case{1, "2", 1}, Case{1, "-1", 1},
                        Case{0, "0", 0}, Case{1, "1", 1}}) {
    TemplateRig rig;
    rig.invZOrder = c.before;
    ASSERT_TRUE(rig.LoadText(kEmptyBackground, kEmptyBox, Section("Capture", {{"InvZOrder", c.value}})));
    EXPECT_EQ(rig.invZOrder, c.after) << c.before << " <- " << c.value;
  }
}

TEST(TemplateLoad, BoxImageEnabledWithAnEmptyPathRemovesTheBoxPicture) {
  TemplateRig rig;
  // Gives the fake GPU a picture under this path, so that the frame below can really load it.
  rig.tickerRig.gpu->files[u"C:\\box.png"] = gfx::ImageInfo{100, 50, 1, 1, gfx::Format::A8R8G8B8};
  rig.ticker.SetBoxImage(u"C:\\box.png");
  rig.ticker.RenderTicker(0.0f);  // the picture is shown
  // The frame has cleared the dirty flag. Without this check, the flag found set after the load
  // could be left over from SetBoxImage.
  ASSERT_FALSE(rig.ticker.ImageDirty());
  ASSERT_TRUE(
      rig.LoadText(kEmptyBackground, Section("Box", {{"ImageEnabled", "1"}, {"ImagePath", ""}}), kEmptyCapture));
  EXPECT_EQ(rig.ticker.GetImagePath(), u"");
  EXPECT_TRUE(rig.ticker.ImageDirty());
  EXPECT_EQ(rig.ticker.ImageEnabled, 1);
}

TEST(TemplateLoad, TheCameraDeviceIsSelectedOnlyWhenListedAndFlipsOnlyWithACapture) {
  TemplateRig rig;
  // Two devices, so 0 and 1 are the indexes that can be selected.
  rig.camera.devices = 2;
  ASSERT_TRUE(rig.LoadText(kEmptyBackground, kEmptyBox,
                           Section("Capture", {{"DeviceIndex", "1"}, {"FlipX", "1"}, {"FlipY", "0"}})));
  EXPECT_EQ(rig.camera.selected, std::vector<std::int32_t>{1});
  EXPECT_EQ(rig.cameraFrame.FlipX, 1);
  // A flip is a toggle, so it may be sent only when the file and the live state differ. FlipX goes
  // from 0 to 1 and toggles once; FlipY is already 0 and does not toggle, since that would turn it
  // on.
  EXPECT_EQ(rig.camera.flipXToggles, 1);
  EXPECT_EQ(rig.camera.flipYToggles, 0);
  // Again with the same device: selected again; a device past the list is not.
  ASSERT_TRUE(rig.LoadText(kEmptyBackground, kEmptyBox, Section("Capture", {{"DeviceIndex", "1"}, {"FlipX", "1"}})));
  ASSERT_TRUE(rig.LoadText(kEmptyBackground, kEmptyBox, Section("Capture", {{"DeviceIndex", "2"}, {"FlipX", "0"}})));
  // The list has one entry per selection: the first two loads add a 1 each, and index 2 adds
  // nothing. DeviceIndex stays 1, and the flip in that last file still applies because device 1 is
  // in use.
  EXPECT_EQ(rig.camera.selected, (std::vector<std::int32_t>{1, 1}));
  EXPECT_EQ(rig.cameraFrame.DeviceIndex, 1);
  EXPECT_EQ(rig.cameraFrame.FlipX, 0);

  // This rig is given no devices, so index 0 is not selected, and without a capture the file's
  // FlipX is not taken either.
  TemplateRig noDevice;
  ASSERT_TRUE(
      noDevice.LoadText(kEmptyBackground, kEmptyBox, Section("Capture", {{"DeviceIndex", "0"}, {"FlipX", "1"}})));
  EXPECT_TRUE(noDevice.camera.selected.empty());
  EXPECT_EQ(noDevice.cameraFrame.FlipX, 0);
}

// Trailing letters are ignored; a value with no decimal number, or a
// hexadecimal one, keeps the live setting and says so in the log.
TEST(TemplateLoad, TextThatIsNotADecimalNumberKeepsTheSettingAndIsLogged) {
  const std::string logPath = ::testing::TempDir() + std::to_string(std::rand()) + "_template_values.log";
  // Sends the log to a file of this test's own. It is closed again before the file is read, so
  // that the lines looked for have been written out.
  LogClose();
  LogOpenPath(logPath.c_str());
  TemplateRig rig;
  // Live values that differ from the defaults tell "kept" apart from "reset". They also differ
  // from what a looser parser would give: 0x1p-1 is 0.5 in hexadecimal notation, or 0 if reading
  // stopped at the x, and 0x1F is 31.
  rig.imageFrame.HPos = 0.5f;
  rig.imageFrame.VPos = 0.25f;
  rig.ticker.FontSize = 30;
  ASSERT_TRUE(rig.LoadText(Section("Background", {{"Alpha", " 0.25abc"}, {"HPos", "abc"}, {"VPos", "0x1p-1"}}),
                           Section("Box", {{"FontSize", "0x1F"}}), kEmptyCapture));
  LogClose();
  EXPECT_EQ(rig.imageFrame.Alpha, 0.25f);
  EXPECT_EQ(rig.imageFrame.HPos, 0.5f);
  EXPECT_EQ(rig.imageFrame.VPos, 0.25f);
  EXPECT_EQ(rig.ticker.FontSize, 30);
  std::ifstream in(logPath);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* line :
       {"Template value unreadable, kept the setting: HPos\n", "Template value unreadable, kept the setting: VPos\n",
        "Template value unreadable, kept the setting: FontSize\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  EXPECT_EQ(log.find("kept the setting: Alpha"), std::string::npos) << log;
  std::remove(logPath.c_str());
}

// BackMessages as read, whatever its value; a face longer than the font's
// field cut to it, one longer than any path refused.
TEST(TemplateLoad, BackMessagesIsStoredAsReadAndALongFontNameIsCut) {
  struct Case {
    const char* key;
    std::string value;
    std::function<bool(TemplateRig&)> holds;
  };
  // 4 + 27 = 31 units, the longest face name that is kept whole.
  const std::string face31 = "Face" + std::string(27, 'x');
  // Names of 32 and of 31 + 228 = 259 units are cut to 31, while one of 260 is refused and leaves
  // Arial. The last name is 30 letters and a character that takes two UTF-16 units, 32 in all; a
  // cut at 31 would split the pair, so it falls back to 30.
  const Case cases[] = {
      {"BackMessages", "2147483647", [](TemplateRig& r) { return r.ticker.BackMessages == 2147483647; }},
      {"BackMessages", "-5", [](TemplateRig& r) { return r.ticker.BackMessages == -5; }},
      {"BackMessages", "21", [](TemplateRig& r) { return r.ticker.BackMessages == 21; }},
      {"FontName", face31 + "y", [=](TemplateRig& r) { return r.ticker.GetFontName() == Utf16(face31); }},
      {"FontName", face31 + std::string(228, 'y'),
       [=](TemplateRig& r) { return r.ticker.GetFontName() == Utf16(face31); }},
      {"FontName", std::string(260, 'z'), [](TemplateRig& r) { return r.ticker.GetFontName() == u"Arial"; }},
      // Half a surrogate pair is not left at the cut.
      {"FontName", std::string(30, 'a') + "\xF0\x9F\x98\x80",
       [](TemplateRig& r) { return r.ticker.GetFontName() == Utf16(std::string(30, 'a')); }},
  };
  for (const Case& c : cases) {
    TemplateRig rig;
    ASSERT_TRUE(rig.LoadText(kEmptyBackground, Section("Box", {{c.key, c.value}}), kEmptyCapture));
    EXPECT_TRUE(c.holds(rig)) << c.key << " " << c.value.substr(0, 40);
  }
}

// A file can hold anything: nothing it holds may overflow, pile up or be
// stored as a stand-in for "unreadable".
TEST(TemplateLoad, HostileValuesChangeNothingDangerous) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    std::function<bool(TemplateRig&)> unchanged;
  };
  // The table below holds bare c_str() pointers into these strings, so they must stay alive and
  // unchanged while it is used.
  static const std::string longPath(300, 'p'), longFolder(260, 'd'), longFace(260, 'F');
  // Bad values are refused, not clamped to the nearest good one: a FontSize of 99999 leaves 20.
  // 1e300 is a valid double but too large for a float, and 99999999999 does not fit in 32 bits.
  // The expected values are the defaults, or the path and folder set in the loop.
  const Case cases[] = {
      {"Background", "Width", "nan", [](TemplateRig& r) { return r.imageFrame.Width == 1.0f; }},
      {"Background", "Height", "inf", [](TemplateRig& r) { return r.imageFrame.Height == 1.0f; }},
      {"Background", "Alpha", "1e300", [](TemplateRig& r) { return r.imageFrame.Alpha == 1.0f; }},
      {"Background", "RotatorTime", "-5", [](TemplateRig& r) { return r.imageFrame.Rotator().period == 5.0f; }},
      {"Background", "RotatorTime", "1e30", [](TemplateRig& r) { return r.imageFrame.Rotator().period == 5.0f; }},
      {"Background", "ImageMode", "7", [](TemplateRig& r) { return r.imageFrame.ImageMode == 1; }},
      {"Background", "ImageMode", "-1", [](TemplateRig& r) { return r.imageFrame.ImageMode == 1; }},
      {"Background", "Color", "99999999999", [](TemplateRig& r) { return r.imageFrame.Tint().r == 1.0f; }},
      {"Background", "ImagePath", longPath.c_str(),
       [](TemplateRig& r) { return r.imageFrame.PicturePath() == u"C:\\kept.png"; }},
      {"Background", "RotatorDir", longFolder.c_str(),
       [](TemplateRig& r) { return r.imageFrame.Rotator().Folder() == u"C:\\kept"; }},
      {"Box", "FontSize", "2147483647", [](TemplateRig& r) { return r.ticker.FontSize == 20; }},
      {"Box", "FontSize", "99999", [](TemplateRig& r) { return r.ticker.FontSize == 20; }},
      {"Box", "FontSize", "0", [](TemplateRig& r) { return r.ticker.FontSize == 20; }},
      {"Box", "FontSize", "-20", [](TemplateRig& r) { return r.ticker.FontSize == 20; }},
      {"Box", "FontName", longFace.c_str(), [](TemplateRig& r) { return r.ticker.GetFontName() == u"Arial"; }},
      {"Box", "FontSize", "0x1F", [](TemplateRig& r) { return r.ticker.FontSize == 20; }},
      {"Box", "BackMessages", "abc", [](TemplateRig& r) { return r.ticker.BackMessages == 10; }},
      {"Box", "TextSpeed", "0x10", [](TemplateRig& r) { return r.ticker.TextSpeed == 20.0f; }},
      {"Box", "TextSpeed", "-5", [](TemplateRig& r) { return r.ticker.MotionSpeed() == 20.0f; }},
      {"Box", "TextSpeed", "nan", [](TemplateRig& r) { return r.ticker.MotionSpeed() == 20.0f; }},
      {"Box", "TextSpeed", "1e300", [](TemplateRig& r) { return r.ticker.TextSpeed == 20.0f; }},
      {"Box", "TextDirection", "2147483647", [](TemplateRig& r) { return r.ticker.TextDirection == kTextRightToLeft; }},
      {"Box", "Padding", "-inf", [](TemplateRig& r) { return r.ticker.Padding == 1.0f; }},
      {"Capture", "DeviceIndex", "2147483647", [](TemplateRig& r) { return r.camera.selected.empty(); }},
      {"Capture", "DeviceIndex", "-7", [](TemplateRig& r) { return r.camera.selected.empty(); }},
      {"Capture", "InvZOrder", "nan", [](TemplateRig& r) { return r.invZOrder == 0; }},
  };
  for (const Case& c : cases) {
    TemplateRig rig;
    // A fresh rig per case, so no case sees the result of another. With one device only index 0
    // exists, and the picture and folder are set beforehand so that a refused path can be told
    // from an emptied one.
    rig.camera.devices = 1;
    rig.imageFrame.SetPicturePath(u"C:\\kept.png");
    rig.imageFrame.Rotator().SetFolder(u"C:\\kept");
    // ImageEnabled is added because with 0 the loader leaves the picture alone, and the overlong
    // ImagePath would then pass without being tried.
    const std::string section = Section(c.section, {{c.key, c.value}, {"ImageEnabled", "1"}});
    const std::string name = c.section;
    // The section must stand in its own place among the three, because its name alone does not
    // direct it to an object.
    ASSERT_TRUE(rig.LoadText(name == "Background" ? section : kEmptyBackground, name == "Box" ? section : kEmptyBox,
                             name == "Capture" ? section : kEmptyCapture));
    EXPECT_TRUE(c.unchanged(rig)) << c.section << " " << c.key << " " << std::string(c.value).substr(0, 20);
  }
}

// A size of 1000 is stored as read, while the 99999 above is refused. 3e38 is still a finite
// float, the largest being about 3.4e38, but multiplying it by as little as 1.2 overflows to
// infinity.
TEST(TemplateLoad, AFontSizeAtTheTopOfItsRangeGivesASaneHeight) {
  TemplateRig rig;
  ASSERT_TRUE(
      rig.LoadText(kEmptyBackground, Section("Box", {{"FontSize", "1000"}, {"Height", "3e38"}}), kEmptyCapture));
  EXPECT_EQ(rig.ticker.FontSize, 1000);
  rig.ticker.RenderTicker(0.0f);  // the font is made with the clamped height
  EXPECT_TRUE(rig.ticker.HasFont());
}

}  // namespace
