// A template written by the DLL's MSXML backend under Wine is the reference
// for the format: this build's reader must take it whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixture_look.h"
#include "template_rig.h"

using namespace belumira;

namespace {

TEST(MsxmlFixture, AFileWrittenByMsxmlLoadsToTheLookItWasSavedFrom) {
  settingstest::TemplateRig rig;
  std::filesystem::create_directories(rig.files->Folder());
  std::filesystem::copy_file(std::filesystem::path(BELUMIRA_SETTINGS_FIXTURES) / "msxml_written.qtp",
                             rig.files->Folder() / "msxml.qtp");
  ASSERT_TRUE(rig.Load("msxml"));
  settingstest::ExpectFixtureLook(rig.imageFrame, rig.ticker, rig.cameraFrame, rig.invZOrder);
}

TEST(MsxmlFixture, TheSameLookSavedHereLoadsTheSame) {
  settingstest::TemplateRig from;
  settingstest::ApplyFixtureLook(from.imageFrame, from.ticker, from.cameraFrame, from.invZOrder);
  ASSERT_TRUE(from.store.SaveTemplate(u"here"));
  settingstest::TemplateRig to;
  to.Write("here", from.Read("here"));
  ASSERT_TRUE(to.Load("here"));
  settingstest::ExpectFixtureLook(to.imageFrame, to.ticker, to.cameraFrame, to.invZOrder);
}

}  // namespace
