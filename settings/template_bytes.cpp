#include "settings/template_bytes.h"

#include <cstring>
#include <string>

namespace belumira {
namespace {

enum class Units { Bytes, Utf16LE, Utf16BE };

// The code unit at `i` of the text's own units.
std::uint32_t UnitAt(const std::uint8_t* b, std::size_t i, Units units) {
  switch (units) {
    case Units::Utf16LE:
      return static_cast<std::uint32_t>(b[2 * i] | b[2 * i + 1] << 8);
    case Units::Utf16BE:
      return static_cast<std::uint32_t>(b[2 * i] << 8 | b[2 * i + 1]);
    default:
      return b[i];
  }
}

bool StartsAt(const std::uint8_t* b, std::size_t count, std::size_t i, Units units, const char* word) {
  for (; *word != '\0'; ++word, ++i)
    if (i >= count || UnitAt(b, i, units) != static_cast<unsigned char>(*word)) return false;
  return true;
}

// Where `word` next starts at or after `i`; `count` when nowhere.
std::size_t Find(const std::uint8_t* b, std::size_t count, std::size_t i, Units units, const char* word) {
  for (; i < count; ++i)
    if (StartsAt(b, count, i, units, word)) return i;
  return count;
}

// One pass over the markup: comments, CDATA and instructions skipped whole,
// a document type declaration refused, each tag's attributes counted.
TemplateBytesProblem CheckMarkup(const std::uint8_t* b, std::size_t count, Units units) {
  std::size_t markup = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (UnitAt(b, i, units) != '<') continue;
    if (++markup > kMaxTemplateMarkup) return TemplateBytesProblem::TooMuchMarkup;
    if (StartsAt(b, count, i, units, "<!--")) {
      i = Find(b, count, i + 4, units, "-->") + 2;
    } else if (StartsAt(b, count, i, units, "<![CDATA[")) {
      i = Find(b, count, i + 9, units, "]]>") + 2;
    } else if (StartsAt(b, count, i, units, "<?")) {
      i = Find(b, count, i + 2, units, "?>") + 1;
    } else if (StartsAt(b, count, i, units, "<!DOCTYPE")) {
      return TemplateBytesProblem::HoldsDtd;
    } else {
      // A tag: an attribute is a '=' outside its quoted value.
      std::size_t attributes = 0;
      std::uint32_t quote = 0;
      for (++i; i < count; ++i) {
        const std::uint32_t c = UnitAt(b, i, units);
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          if (++attributes > kMaxTemplateAttributes) return TemplateBytesProblem::TooManyAttributes;
        } else if (c == '>') {
          break;
        } else if (c == '<') {
          --i;  // not well-formed; the parser says so, the next markup is counted
          break;
        }
      }
    }
  }
  return TemplateBytesProblem::None;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The encoding an XML declaration at the start names, lower case; empty
// without a declaration or an encoding in it.
std::string DeclaredEncoding(const std::uint8_t* b, std::size_t size) {
  if (size < 5 || std::memcmp(b, "<?xml", 5) != 0) return {};
  const std::string head(reinterpret_cast<const char*>(b), size < 200 ? size : 200);
  const std::size_t end = head.find("?>");
  const std::size_t at = head.find("encoding");
  if (at == std::string::npos || (end != std::string::npos && at > end)) return {};
  std::size_t i = head.find_first_of("\"'", at);
  if (i == std::string::npos) return "?";
  const char quote = head[i];
  const std::size_t close = head.find(quote, i + 1);
  if (close == std::string::npos) return "?";
  std::string name = head.substr(i + 1, close - i - 1);
  for (char& c : name) c = Lower(c);
  return name;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Encodings in which every ASCII character is its one byte, so that the
// markup can be read byte by byte.
bool AsciiCompatible(const std::string& encoding) {
  return encoding.empty() || encoding == "utf-8" || encoding == "us-ascii" || encoding == "ascii" ||
         StartsWith(encoding, "iso-8859-") || StartsWith(encoding, "windows-125") || encoding == "latin1";
}

}  // namespace

TemplateBytesProblem CheckTemplateBytes(const std::uint8_t* bytes, std::size_t size) {
  if (size > kMaxTemplateBytes) return TemplateBytesProblem::TooLarge;
  Units units = Units::Bytes;
  std::size_t start = 0;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    start = 3;
  } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    units = Units::Utf16LE;
    start = 2;
  } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    units = Units::Utf16BE;
    start = 2;
  } else if (size >= 2 && bytes[0] == '<' && bytes[1] == 0) {
    units = Units::Utf16LE;
  } else if (size >= 2 && bytes[0] == 0 && bytes[1] == '<') {
    units = Units::Utf16BE;
  }
  const std::uint8_t* text = bytes + start;
  const std::size_t count = units == Units::Bytes ? size - start : (size - start) / 2;
  if (count == 0) return TemplateBytesProblem::None;  // the parser says it is empty
  // The first character must be markup or white space: anything else is an
  // encoding (EBCDIC, UTF-32 ...) whose markup this check cannot see.
  const std::uint32_t first = UnitAt(text, 0, units);
  if (first != '<' && first != ' ' && first != '\t' && first != '\r' && first != '\n')
    return TemplateBytesProblem::UnknownEncoding;
  // A zero character: another encoding (UTF-16 or UTF-32 read wrongly),
  // with markup hidden between the zeros.
  for (std::size_t i = 0; units != Units::Bytes && i < count; ++i)
    if (UnitAt(text, i, units) == 0) return TemplateBytesProblem::UnknownEncoding;
  if (units == Units::Bytes) {
    if (std::memchr(text, 0, count) != nullptr) return TemplateBytesProblem::UnknownEncoding;
    if (!AsciiCompatible(DeclaredEncoding(text, count))) return TemplateBytesProblem::UnknownEncoding;
  }
  return CheckMarkup(text, count, units);
}

const char16_t* TemplateBytesReason(TemplateBytesProblem problem) {
  switch (problem) {
    case TemplateBytesProblem::TooLarge:
      return u"Template file refused: larger than 1 MiB";
    case TemplateBytesProblem::HoldsDtd:
      return u"Template file refused: it holds a document type declaration";
    case TemplateBytesProblem::UnknownEncoding:
      return u"Template file refused: not UTF-8, UTF-16 or a Latin encoding";
    case TemplateBytesProblem::TooMuchMarkup:
      return u"Template file refused: more than 4096 elements, comments and other markup";
    case TemplateBytesProblem::TooManyAttributes:
      return u"Template file refused: more than 16 attributes in a tag";
    case TemplateBytesProblem::None:
      break;
  }
  return u"";
}

std::int32_t TemplateBytesCode(TemplateBytesProblem problem) {
  const std::uint32_t code = problem == TemplateBytesProblem::TooLarge ? 0x800700DFu : 0x80070005u;
  return static_cast<std::int32_t>(code);
}

}  // namespace belumira
