/*
 * Implements the program's DOM interfaces over tinyxml2, so the store can run in native tests
 * without MSXML. A document owns all its nodes, and the elements handed out are thin wrappers
 * around pointers into it, so they must not be used once the document is gone. Loading reads a
 * bounded number of bytes, passes them through the program's own byte check and only then parses
 * them. Paths go through the given map before a file is opened, and text is converted between
 * UTF-16 and the parser's UTF-8.
 */
#include "tinyxml_document.h"

#include <tinyxml2.h>

#include <fstream>
#include <vector>

#include "settings/template_bytes.h"
#include "settings/value_text.h"

namespace belumira::settingstest {
namespace {

class TinyElement final : public belumira::DomElement {
 public:
  explicit TinyElement(tinyxml2::XMLElement* element) : m_element(element) {}
  tinyxml2::XMLElement* Get() const { return m_element; }

  std::u16string BaseName() const override {
    // Drops a namespace prefix, as the DOM's base name does: "a:Box" gives "Box", and a name
    // without a colon stays whole.
    std::string name = m_element->Name();
    const auto colon = name.find(':');
    if (colon != std::string::npos) name.erase(0, colon + 1);
    return Utf16(name);
  }

  std::vector<std::unique_ptr<belumira::DomElement>> ChildElements(std::size_t maxElements) const override {
    std::vector<std::unique_ptr<belumira::DomElement>> children;
    // Counts every node passed, comments and text included, while the other limit counts elements
    // only. Without it a parent holding a huge number of comments would be walked to its end.
    std::size_t visited = 0;
    for (tinyxml2::XMLNode* child = m_element->FirstChild();
         child != nullptr && children.size() < maxElements && visited < belumira::ChildNodeBudget(maxElements);
         child = child->NextSibling(), ++visited) {
      if (tinyxml2::XMLElement* element = child->ToElement())
        children.push_back(std::make_unique<TinyElement>(element));
    }
    return children;
  }

  bool Text(std::u16string& text) const override {
    // All the text below the element, as the DOM's text of an untyped node.
    std::string all;
    Collect(m_element, all);
    text = Utf16(all);
    return true;
  }

  void SetText(const std::u16string& text) override { m_element->SetText(Utf8(text).c_str()); }

  bool AppendChild(belumira::DomElement& child) override {
    // The cast requires an element made by this backend. tinyxml2 returns null for a node of
    // another document, and that becomes false here.
    return m_element->InsertEndChild(static_cast<TinyElement&>(child).Get()) != nullptr;
  }

 private:
  // Walks depth first, so the text comes out in document order: <a>x<b>y</b>z</a> gives "xyz".
  // Comments add nothing.
  static void Collect(const tinyxml2::XMLNode* node, std::string& out) {
    for (const tinyxml2::XMLNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
      if (const tinyxml2::XMLText* text = child->ToText()) {
        out += text->Value();
      } else if (child->ToElement() != nullptr) {
        Collect(child, out);
      }
    }
  }

  tinyxml2::XMLElement* m_element;
};

class TinyDocument final : public belumira::DomDocument {
 public:
  explicit TinyDocument(PathMap mapPath) : m_mapPath(std::move(mapPath)) {}

  std::unique_ptr<belumira::DomElement> CreateElement(const std::u16string& name) override {
    // The new node belongs to the document from the start, even before it is appended. Destroying
    // the wrapper does not free it.
    return std::make_unique<TinyElement>(m_doc.NewElement(Utf8(name).c_str()));
  }
  bool AppendRoot(belumira::DomElement& root) override {
    return m_doc.InsertEndChild(static_cast<TinyElement&>(root).Get()) != nullptr;
  }
  std::unique_ptr<belumira::DomElement> DocumentElement() override {
    tinyxml2::XMLElement* root = m_doc.RootElement();
    // A document without a root element gives null, not an empty wrapper.
    if (root == nullptr) return nullptr;
    return std::make_unique<TinyElement>(root);
  }
  std::int32_t Save(const std::u16string& path) override {
    // As MSXML writes it: no declaration, no white space between elements.
    return m_doc.SaveFile(m_mapPath(path).c_str(), true) == tinyxml2::XML_SUCCESS ? 0 : -2147467259;
  }
  // As the MSXML backend: the bytes read (one past the cap at most) and
  // checked, then parsed from memory.
  std::int32_t Load(const std::u16string& path, belumira::ParseError& error) override {
    std::ifstream in(m_mapPath(path), std::ios::binary);
    if (!in) return Report(tinyxml2::XML_ERROR_FILE_NOT_FOUND, path, error);
    // The one byte past the cap lets the check tell a file of exactly the cap from a larger one,
    // without reading all of a huge file.
    std::string bytes(belumira::kMaxTemplateBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read with the eof and fail bits set, which is
    // normal. The string is cut to the bytes received, and only the bad bit counts as a read
    // error.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return Report(tinyxml2::XML_ERROR_FILE_READ_ERROR, path, error);
    return ParseChecked(bytes, path, error);
  }
  // Parses text under the same check as a file. The details of an error are dropped; the caller
  // gets only the code, 0 for success.
  std::int32_t Parse(const std::string& text) {
    belumira::ParseError error;
    return ParseChecked(text, u"memory", error);
  }

 private:
  std::int32_t Report(tinyxml2::XMLError result, const std::u16string& path, belumira::ParseError& error) {
    if (result == tinyxml2::XML_SUCCESS) return 0;
    // Subtracting keeps each code negative and distinct: file not found is 3 in tinyxml2 and gives
    // -1072896763.
    error.errorCode = -1072896760 - static_cast<std::int32_t>(result);  // any negative code
    error.line = m_doc.ErrorLineNum();
    error.linePos = 1;
    error.url = path;
    error.reason = Utf16(m_doc.ErrorStr() != nullptr ? m_doc.ErrorStr() : "parse error");
    return error.errorCode;
  }

  std::int32_t ParseChecked(const std::string& bytes, const std::u16string& path, belumira::ParseError& error) {
    const auto problem =
        belumira::CheckTemplateBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Refused bytes never reach the parser. The code and the reason come from the program's own
    // functions, so the tests see the same texts as with the real backend.
    if (problem != belumira::TemplateBytesProblem::None) {
      error.errorCode = belumira::TemplateBytesCode(problem);
      error.url = path;
      error.reason = belumira::TemplateBytesReason(problem);
      return error.errorCode;
    }
    return Report(m_doc.Parse(bytes.data(), bytes.size()), path, error);
  }

  PathMap m_mapPath;
  tinyxml2::XMLDocument m_doc;
};

}  // namespace

std::unique_ptr<belumira::DomDocument> MakeTinyDocument(PathMap mapPath) {
  return std::make_unique<TinyDocument>(std::move(mapPath));
}

std::int32_t ParseTinyDocument(belumira::DomDocument& document, const std::string& text) {
  // The document must come from MakeTinyDocument, as the cast is not checked.
  return static_cast<TinyDocument&>(document).Parse(text);
}

std::string Utf8(const std::u16string& text) { return belumira::Utf8(text); }

std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // The replacement character and a step of one byte are the defaults. They stand when a byte
    // cannot start a sequence or too few bytes are left, so the loop always moves on.
    std::uint32_t code = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
      // The lead byte gives the high bits and each following byte six more: C3 A9 gives 3 << 6 |
      // 0x29, which is 0xE9.
      code = (c & 0x1Fu) << 6 | (utf8[i + 1] & 0x3F);
      n = 2;
    } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
      code = (c & 0x0Fu) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
      n = 3;
    } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
      code = (c & 0x07u) << 18 | (utf8[i + 1] & 0x3F) << 12 | (utf8[i + 2] & 0x3F) << 6 | (utf8[i + 3] & 0x3F);
      n = 4;
    }
    i += n;
    if (code >= 0x10000) {
      // Codes above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
      // whose top bits, 0x3D, give 0xD83D and whose low ten, 0x200, give 0xDE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

}  // namespace belumira::settingstest
