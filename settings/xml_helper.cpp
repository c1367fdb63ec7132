/*
 * Moves values between DOM elements and plain variables, leaving the number conversions to the
 * value_text functions. For saving, the AppendValueElement overloads make the text and share
 * AppendText to add a child; for loading, a child is found by name and its text read. These
 * helpers are static and work on the elements passed in; loading and saving a file use the
 * document the object owns.
 */
#include "settings/xml_helper.h"

#include <cstdio>
#include <string>

#include "base/log.h"
#include "base/plugin_error.h"
#include "settings/value_text.h"

namespace belumira {
namespace {

// An empty text still yields an element, so ReadText later finds the key present and empties its
// buffer, where a missing element would leave it unchanged.
void AppendText(DomDocument& document, DomElement& parent, const char16_t* key, const std::u16string& text) {
  std::unique_ptr<DomElement> node = document.CreateElement(key);
  if (!node) return;
  if (!text.empty()) node->SetText(text);
  parent.AppendChild(*node);
}

}  // namespace

XMLHelper::XMLHelper(const DomFactory& factory) {
  if (factory) m_pDoc = factory();
  // An empty factory and one that returns null both end here, so m_pDoc is set in every object
  // that finishes construction.
  if (!m_pDoc) throw PluginError("CoCreateInstance(IID_IXMLDOMDocument)");
}

XMLHelper::~XMLHelper() = default;

void XMLHelper::AppendValueElement(DomDocument& document, DomElement& parent, const char16_t* key, double value) {
  AppendText(document, parent, key, DoubleText(value));
}

void XMLHelper::AppendValueElement(DomDocument& document, DomElement& parent, const char16_t* key, std::int32_t value) {
  AppendText(document, parent, key, LongText(value));
}

void XMLHelper::AppendValueElement(DomDocument& document, DomElement& parent, const char16_t* key,
                                   const std::u16string& value) {
  AppendText(document, parent, key, value);
}

std::unique_ptr<DomElement> XMLHelper::FindChildElement(const DomElement& element, const char16_t* key) {
  for (std::unique_ptr<DomElement>& child : element.ChildElements(kMaxChildElements)) {
    // The match is moved out of the list, so the caller owns it.
    if (child->BaseName() == key) return std::move(child);
  }
  return nullptr;
}

bool XMLHelper::ReadDouble(const DomElement& node, double& value) {
  std::u16string text;
  if (!node.Text(text)) return false;
  const std::optional<double> read = ReadDoubleText(text);
  if (!read) return false;
  value = *read;
  return true;
}

bool XMLHelper::ReadLong(const DomElement& node, std::int32_t& value) {
  std::u16string text;
  if (!node.Text(text)) return false;
  const std::optional<std::int32_t> read = ReadLongText(text);
  if (!read) return false;
  value = *read;
  return true;
}

XMLHelper::TextRead XMLHelper::ReadText(const DomElement& element, const char16_t* key, char16_t* buffer,
                                        std::size_t capacity) {
  std::unique_ptr<DomElement> child = FindChildElement(element, key);
  if (!child) return TextRead::Absent;
  std::u16string text;
  if (!child->Text(text)) text.clear();
  // The terminator counts: with capacity 32, 31 units fit and 32 are refused.
  if (text.size() + 1 > capacity) {
    LOG_LINE(("Template text too long, kept the setting: " + Utf8(key)).c_str());
    return TextRead::TooLong;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = u'\0';
  return TextRead::Read;
}

std::int32_t XMLHelper::SaveDocument(const std::u16string& path) {
  const std::int32_t result = m_pDoc->Save(path);
  if (result < 0) LOG_LINE_HEX("Template file could not be written", result);
  return result;
}

std::int32_t XMLHelper::LoadDocument(const std::u16string& path) {
  ParseError error;
  const std::int32_t result = m_pDoc->Load(path, error);
  if (result == 0) {
    LOG_LINE("XML document loaded successfully");
    return 0;
  }
  // When the parser gave no code of its own, the log shows the load result instead.
  if (error.errorCode == 0) error.errorCode = result;
  ReportParseError(error);
  // Only 0 is success: a positive result is turned into -1, so callers can test for a negative
  // value.
  return result < 0 ? result : -1;
}

void XMLHelper::ReportParseError(const ParseError& error) {
  std::string reason = Utf8(error.reason);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  LOG_LINE_HEX(("XML document not loaded: " + reason).c_str(), error.errorCode);
  if (error.line > 0) {
    // place holds fixed words and two ints, at most 51 characters; the url, of unknown length, is
    // joined as a std::string.
    char place[64];
    std::snprintf(place, sizeof place, "Error on line %d, position %d in \"", static_cast<int>(error.line),
                  static_cast<int>(error.linePos));
    LOG_LINE((place + Utf8(error.url) + "\".").c_str());
  }
}

}  // namespace belumira
