#pragma once
// The thin wrapper the template save and load go through: one DOM document,
// made by the platform's factory, and the value forms of the template file.
//
// Threads: one helper per save or load, on the thread that runs it (the
// settings dialog's, or the drawing thread's at OnDXInit); nothing shared.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "settings/dom.h"

namespace belumira {

class CXMLManager {
 public:
  virtual ~CXMLManager() = default;
};

class XMLHelper : public CXMLManager {
 public:
  // Throws PluginError("CoCreateInstance(IID_IXMLDOMDocument)") when the
  // factory makes no document.
  explicit XMLHelper(const DomFactory& factory);
  ~XMLHelper() override;

  DomDocument& Document() { return *m_pDoc; }

  // A child element named key with the value's text, appended to parent.
  // Nothing happens when the element cannot be made.
  static void AppendValueElement(DomDocument& document, DomElement& parent, const char16_t* key, double value);
  static void AppendValueElement(DomDocument& document, DomElement& parent, const char16_t* key, std::int32_t value);
  static void AppendValueElement(DomDocument& document, DomElement& parent, const char16_t* key,
                                 const std::u16string& value);

  // A section of the program's files holds 21 keys; the work a file with
  // more children can cause is bounded by looking at this many only.
  static constexpr std::size_t kMaxChildElements = 256;

  // The first child element whose base name is key, case-sensitive, among
  // the first kMaxChildElements.
  static std::unique_ptr<DomElement> FindChildElement(const DomElement& element, const char16_t* key);

  // True, with value set, when the node's text is a finite number of the
  // form; otherwise value is left as it is.
  static bool ReadDouble(const DomElement& node, double& value);
  static bool ReadLong(const DomElement& node, std::int32_t& value);

  enum class TextRead { Absent, Read, TooLong };
  // The child key's text into buffer (capacity units with the terminator):
  // an absent child leaves buffer as it is, an unreadable or empty one empties
  // it; a text that does not fit is refused and logged, buffer unchanged.
  static TextRead ReadText(const DomElement& element, const char16_t* key, char16_t* buffer, std::size_t capacity);

  // The platform's result; a failure is logged.
  std::int32_t SaveDocument(const std::u16string& path);
  // 0 after a good parse, else the parse error's negative code (reported).
  std::int32_t LoadDocument(const std::u16string& path);
  // The parser's reason and place, to the log: a DLL has no console.
  static void ReportParseError(const ParseError& error);

 private:
  std::unique_ptr<DomDocument> m_pDoc;
};

}  // namespace belumira
