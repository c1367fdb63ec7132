#pragma once
// What a template file's bytes must be before any parser sees them. A
// template is a few KB of elements the program wrote itself; a file can
// hold anything, and the last loaded template is read again on the drawing
// thread at every device rebuild. So: at most kMaxTemplateBytes, and no
// document type declaration (no entities to expand, nothing outside to
// fetch), no more markup than the bounds below, found in an encoding whose
// markup this check can read: UTF-8 or UTF-16 (with or without a byte-order
// mark), or an encoding declared as US-ASCII, ISO-8859-x or windows-125x.
// Anything else is refused whole.
#include <cstddef>
#include <cstdint>

namespace belumira {

constexpr std::size_t kMaxTemplateBytes = 1024u * 1024u;
// Markup ('<': elements, comments, instructions) in a file, and attributes
// in one tag. Ours hold about 100 tags and no attribute; MSXML under Wine
// takes about 100 ms for 250,000 elements and many seconds for 100,000
// attributes in one tag (their duplicate check is quadratic).
constexpr std::size_t kMaxTemplateMarkup = 4096;
constexpr std::size_t kMaxTemplateAttributes = 16;

enum class TemplateBytesProblem {
  None,
  TooLarge,           // more than kMaxTemplateBytes
  HoldsDtd,           // a <!DOCTYPE
  UnknownEncoding,    // markup this check cannot read
  TooMuchMarkup,      // more than kMaxTemplateMarkup
  TooManyAttributes,  // more than kMaxTemplateAttributes in a tag
};

TemplateBytesProblem CheckTemplateBytes(const std::uint8_t* bytes, std::size_t size);

// The refusal's reason, for the parse error the loader reports, and its code.
const char16_t* TemplateBytesReason(TemplateBytesProblem problem);
// HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE) for a large file, E_ACCESSDENIED
// for a refused shape: negative, like a parser's codes.
std::int32_t TemplateBytesCode(TemplateBytesProblem problem);

}  // namespace belumira
