#pragma once
// A template's name is the name of its file: TemplateFolder + "\" + name +
// ".qtp". Only a name that is one plain file name in that folder is used, so
// nothing outside the folder is ever written, read or deleted.
#include <cstddef>
#include <string>

#include "base/limits.h"

namespace belumira {

inline constexpr std::size_t kMaxTemplateName = 255;
inline constexpr char16_t kTemplateExtension[] = u".qtp";

enum class NameProblem {
  None,
  Empty,
  ForbiddenCharacter,  // \ / : * ? " < > | or a control character
  ReservedDevice,      // CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9
  TrailingDotOrSpace,
  TooLong,  // the file path would pass the platform's limit
};

// folder is TemplateFolder; the name is checked as it will be used.
NameProblem CheckTemplateName(const std::u16string& name, const std::u16string& folder);
const char* NameProblemText(NameProblem problem);

// White space removed at both ends (the Name box's text, at most 255 units).
std::u16string TrimTemplateName(const std::u16string& text);

// A name the platform's search returned ends in ".qtp" (any case): the search
// pattern also matches a long name whose 8.3 short name ends so.
bool IsTemplateFileName(const std::u16string& found);

}  // namespace belumira
