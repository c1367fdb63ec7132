/*
 * Checks the rules for template names as pure text, with no file touched. CheckTemplateName gives
 * the reason a name is refused for a given folder, TrimTemplateName tidies what was typed, and
 * IsTemplateFileName decides which files count as templates.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/template_names.h"

using namespace belumira;

namespace {

using belumira::CheckTemplateName;
using belumira::NameProblem;

// 62 units long. With the backslash and ".qtp" that leaves 259 - 62 - 5 = 192 units for a name.
const std::u16string kFolder = u"C:\\Users\\test\\Documents\\VirtualDJ\\Plugins\\VideoEffect\\Belumira";

TEST(TemplateNames, OnlyAPlainFileNameInTheFolderIsAccepted) {
  struct Case {
    std::u16string name;
    NameProblem problem;
  };
  // Several rows fix which reason wins: "prn " reports its trailing space, not the device. A
  // device name counts up to the first dot, ignoring spaces before it, as in "lpt1 .x". The
  // explicit length 8 keeps the text after the embedded null; without it the string would be just
  // "nul".
  const Case cases[] = {
      {u"Evening look", NameProblem::None},
      {u"con-cert", NameProblem::None},
      {u"COM0", NameProblem::None},
      {u"COM10", NameProblem::None},
      {u".hidden", NameProblem::None},
      {u" leading space", NameProblem::None},  // a listed name is used as listed
      {u"", NameProblem::Empty},
      {u"..\\..\\evil", NameProblem::ForbiddenCharacter},
      {u"a/b", NameProblem::ForbiddenCharacter},
      {u"C:evil", NameProblem::ForbiddenCharacter},
      {u"what?", NameProblem::ForbiddenCharacter},
      {u"star*", NameProblem::ForbiddenCharacter},
      {u"say \"hi\"", NameProblem::ForbiddenCharacter},
      {u"<a>", NameProblem::ForbiddenCharacter},
      {u"a|b", NameProblem::ForbiddenCharacter},
      {u"tab\there", NameProblem::ForbiddenCharacter},
      {std::u16string(u"nul\0byte", 8), NameProblem::ForbiddenCharacter},
      {u"CON", NameProblem::ReservedDevice},
      {u"nul", NameProblem::ReservedDevice},
      {u"Aux.backup", NameProblem::ReservedDevice},
      {u"prn ", NameProblem::TrailingDotOrSpace},
      {u"com1", NameProblem::ReservedDevice},
      {u"LPT9", NameProblem::ReservedDevice},
      {u"lpt1 .x", NameProblem::ReservedDevice},
      {u"ends.", NameProblem::TrailingDotOrSpace},
      {u"..", NameProblem::TrailingDotOrSpace},
      {u"ends ", NameProblem::TrailingDotOrSpace},
      {std::u16string(256, u'a'), NameProblem::TooLong},
      // 259 units with the folder, the backslash and ".qtp": just fits.
      {std::u16string(259 - kFolder.size() - 5, u'a'), NameProblem::None},
      {std::u16string(260 - kFolder.size() - 5, u'a'), NameProblem::TooLong},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckTemplateName(c.name, kFolder), c.problem) << c.name.size();
}

TEST(TemplateNames, TheNameBoxTextIsTrimmedAndCut) {
  EXPECT_EQ(belumira::TrimTemplateName(u"  Evening \t"), u"Evening");
  EXPECT_EQ(belumira::TrimTemplateName(u"   "), u"");
  // The cut to 255 does not ensure a fit: in the folder above only 192 units do.
  EXPECT_EQ(belumira::TrimTemplateName(std::u16string(300, u'x')).size(), 255u);
}

// The extension matches in either case, must end the name and needs something before it.
TEST(TemplateNames, OnlyNamesThatEndInTheExtensionAreListed) {
  EXPECT_TRUE(belumira::IsTemplateFileName(u"a.qtp"));
  EXPECT_TRUE(belumira::IsTemplateFileName(u"A.QTP"));
  EXPECT_FALSE(belumira::IsTemplateFileName(u"a.qtpx"));  // matched through its 8.3 alias
  EXPECT_FALSE(belumira::IsTemplateFileName(u".qtp"));
  EXPECT_FALSE(belumira::IsTemplateFileName(u"qtp"));
}

}  // namespace
