// What a template file's bytes must be before a parser sees them.
#include <gtest/gtest.h>

#include <string>

#include "settings/template_bytes.h"

using namespace belumira;

namespace {

// Widens each ASCII character to two bytes, low byte first, with the byte order mark in front on
// request. The braces build a string of exactly two characters, so the zero byte is kept.
std::string Utf16LE(const std::string& ascii, bool mark) {
  std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
// The same with the high byte first, so the zero comes before the character.
std::string Utf16BE(const std::string& ascii, bool mark) {
  std::string out = mark ? std::string("\xFE\xFF", 2) : std::string();
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

// The second argument counts repetitions, not bytes, so the limits on markup and attributes can be
// hit exactly.
std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TemplateBytes, EachShapeIsTakenOrRefused) {
  using P = TemplateBytesProblem;
  const std::string ours = "<Config><Background/><Box/><Capture/></Config>";
  const std::string dtd = "<!DOCTYPE Config [<!ENTITY a \"x\">]>" + ours;
  struct Case {
    const char* name;
    std::string bytes;
    P problem;
  };
  // Each limit is tried at its last allowed value and one past it. The outer <C> and </C> count as
  // markup too, so kMaxTemplateMarkup - 2 inner tags reach the limit and one more exceeds it. The
  // attribute values hold an equals sign of their own, which must not count as another attribute.
  // UTF-16 without a mark is recognised when the file starts with <, but a space in front leaves
  // the encoding unknown. Empty input is no problem at this stage.
  const Case cases[] = {
      {"the program's own file", ours, P::None},
      {"a declaration and comments", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- mine -->" + ours, P::None},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + ours, P::None},
      {"UTF-16 with a mark", Utf16LE(ours, true), P::None},
      {"UTF-16 big-endian with a mark", Utf16BE(ours, true), P::None},
      {"a Latin encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + ours, P::None},
      {"empty", "", P::None},
      {"exactly the cap", ours + std::string(kMaxTemplateBytes - ours.size(), ' '), P::None},
      {"one byte over the cap", ours + std::string(kMaxTemplateBytes - ours.size() + 1, ' '), P::TooLarge},
      {"a DTD", dtd, P::HoldsDtd},
      {"a DTD after the mark", "\xEF\xBB\xBF" + dtd, P::HoldsDtd},
      {"a DTD in UTF-16", Utf16LE(dtd, true), P::HoldsDtd},
      {"a DTD in UTF-16 without a mark", Utf16LE(dtd, false), P::HoldsDtd},
      {"a DTD in UTF-16 big-endian without a mark", Utf16BE(dtd, false), P::HoldsDtd},
      {"an external entity", "<!DOCTYPE x SYSTEM \"file:///C:/windows/win.ini\"><x/>", P::HoldsDtd},
      {"UTF-16 after white space, no mark", Utf16LE(" " + dtd, false), P::UnknownEncoding},
      {"UTF-7, where markup hides", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADwAIQ-DOCTYPE", P::UnknownEncoding},
      {"EBCDIC", std::string("\x4C\x6F\xA7\x94", 4), P::UnknownEncoding},
      {"UTF-32 without a mark", std::string("<\0\0\0", 4), P::UnknownEncoding},
      {"text before the markup", "Config", P::UnknownEncoding},
      {"a DTD in a comment is a comment", "<!-- <!DOCTYPE x> -->" + ours, P::None},
      {"as much markup as allowed", "<C>" + Repeat("<a/>", kMaxTemplateMarkup - 2) + "</C>", P::None},
      {"more markup than allowed", "<C>" + Repeat("<a/>", kMaxTemplateMarkup - 1) + "</C>", P::TooMuchMarkup},
      {"comments count as markup", "<C>" + Repeat("<!---->", kMaxTemplateMarkup) + "</C>", P::TooMuchMarkup},
      {"16 attributes", "<C" + Repeat(" a=\"=\"", 16) + "/>", P::None},
      {"17 attributes", "<C" + Repeat(" a=\"=\"", 17) + "/>", P::TooManyAttributes},
      {"17 namespaces", "<C" + Repeat(" xmlns:p='u'", 17) + "/>", P::TooManyAttributes},
      {"equals signs in text", "<C>" + std::string(100, '=') + "</C>", P::None},
  };
  for (const Case& c : cases) {
    // The size is passed along because the UTF-16 and UTF-32 cases contain zero bytes, where a
    // search for the end of a C string would stop early.
    EXPECT_EQ(CheckTemplateBytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.problem)
        << c.name;
  }
}

TEST(TemplateBytes, EveryRefusalHasAReasonAndANegativeCode) {
  // None is left out, as it is not a refusal. A new problem value has to be added to this list by
  // hand, or its reason and code go unchecked.
  for (TemplateBytesProblem p :
       {TemplateBytesProblem::TooLarge, TemplateBytesProblem::HoldsDtd, TemplateBytesProblem::UnknownEncoding,
        TemplateBytesProblem::TooMuchMarkup, TemplateBytesProblem::TooManyAttributes}) {
    EXPECT_NE(std::u16string(TemplateBytesReason(p)), u"");
    EXPECT_LT(TemplateBytesCode(p), 0);
  }
}

}  // namespace
