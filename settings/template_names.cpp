/*
 * Decides which texts may become a template's file name and which found files count as templates.
 * Text from the Name box is trimmed first and then checked together with its folder, since the
 * length limit applies to the whole path. The first rule broken gives the answer, and
 * NameProblemText turns it into a log line. The functions keep no state and do not touch the disk.
 */
#include "settings/template_names.h"

namespace belumira {
namespace {

// Changes only a to z, so the result does not depend on the user's locale.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool IsWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool IsReservedDevice(const std::u16string& name) {
  // The platform takes the part before the first dot, without trailing
  // spaces, as the device name: "con.x.qtp" and "NUL .qtp" open devices too.
  std::u16string stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  for (char16_t& c : stem) c = Upper(c);
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL") return true;
  // Exactly four units are needed: COM1 is reserved, while COM10 and COM pass.
  if (stem.size() == 4 && (stem.compare(0, 3, u"COM") == 0 || stem.compare(0, 3, u"LPT") == 0))
    return stem[3] >= u'1' && stem[3] <= u'9';
  return false;
}

}  // namespace

NameProblem CheckTemplateName(const std::u16string& name, const std::u16string& folder) {
  if (name.empty()) return NameProblem::Empty;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return NameProblem::ForbiddenCharacter;
    switch (c) {
      case u'\\':
      case u'/':
      case u':':
      case u'*':
      case u'?':
      case u'"':
      case u'<':
      case u'>':
      case u'|':
        return NameProblem::ForbiddenCharacter;
      default:
        break;
    }
  }
  if (name.back() == u'.' || name.back() == u' ') return NameProblem::TrailingDotOrSpace;
  if (IsReservedDevice(name)) return NameProblem::ReservedDevice;
  // The array's size counts the terminating zero, so 5 - 1 gives 4 units.
  const std::size_t extension = sizeof kTemplateExtension / sizeof kTemplateExtension[0] - 1;
  // The 1 is the backslash between folder and name. A folder of 60 units and a name of 10 need 60
  // + 1 + 10 + 4 = 75.
  if (name.size() > kMaxTemplateName || folder.size() + 1 + name.size() + extension > kMaxPath)
    return NameProblem::TooLong;
  return NameProblem::None;
}

const char* NameProblemText(NameProblem problem) {
  switch (problem) {
    case NameProblem::None:
      return "Template name accepted";
    case NameProblem::Empty:
      return "Template name refused: empty";
    case NameProblem::ForbiddenCharacter:
      return "Template name refused: a character a file name cannot hold";
    case NameProblem::ReservedDevice:
      return "Template name refused: a device name";
    case NameProblem::TrailingDotOrSpace:
      return "Template name refused: it ends in a dot or a space";
    case NameProblem::TooLong:
      return "Template name refused: the file path would be too long";
  }
  return "Template name refused";
}

std::u16string TrimTemplateName(const std::u16string& text) {
  // The cut comes before the trim, so leading white space uses up part of the 255 units, and a
  // space left at the end by the cut is still removed.
  std::u16string name = text.substr(0, kMaxTemplateName);
  std::size_t begin = 0, end = name.size();
  while (begin < end && IsWhiteSpace(name[begin])) ++begin;
  while (end > begin && IsWhiteSpace(name[end - 1])) --end;
  return name.substr(begin, end - begin);
}

bool IsTemplateFileName(const std::u16string& found) {
  const std::size_t extension = sizeof kTemplateExtension / sizeof kTemplateExtension[0] - 1;
  // A bare ".qtp" would give an empty template name. This also keeps the index below from wrapping
  // under zero.
  if (found.size() <= extension) return false;
  for (std::size_t i = 0; i < extension; ++i) {
    if (Upper(found[found.size() - extension + i]) != Upper(kTemplateExtension[i])) return false;
  }
  return true;
}

}  // namespace belumira
