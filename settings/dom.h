#pragma once
// The small part of an XML DOM the templates need. The DLL puts MSXML behind
// it (msxml_document_win32.cpp); the native tests and the fuzz target put
// tinyxml2 behind it. Elements are created by their document and stay owned
// by it; a DomElement is a handle to one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace belumira {

// The child nodes a walk for `maxElements` elements looks at: room for a
// comment and white space beside each.
constexpr std::size_t ChildNodeBudget(std::size_t maxElements) { return 4 * maxElements + 16; }

class DomElement {
 public:
  virtual ~DomElement() = default;
  // The name without any prefix.
  virtual std::u16string BaseName() const = 0;
  // The first element children in document order, at most `maxElements`,
  // found among the first ChildNodeBudget(maxElements) child nodes of any
  // kind (text, comments and the like are not counted as elements). Bounded,
  // so a file of a million nodes costs no more than one of ours.
  virtual std::vector<std::unique_ptr<DomElement>> ChildElements(std::size_t maxElements) const = 0;
  // The element's text (empty for an element without text); false when it
  // cannot be fetched.
  virtual bool Text(std::u16string& text) const = 0;
  virtual void SetText(const std::u16string& text) = 0;
  // Appends child, made by the same document, as the last child.
  virtual bool AppendChild(DomElement& child) = 0;
};

// What the parser says about a file it could not read.
struct ParseError {
  std::int32_t errorCode = 0;  // negative
  std::int32_t line = 0;       // 0 when unknown
  std::int32_t linePos = 0;
  std::u16string url;
  std::u16string reason;
};

class DomDocument {
 public:
  virtual ~DomDocument() = default;
  // A new element, not yet in the tree; null on failure.
  virtual std::unique_ptr<DomElement> CreateElement(const std::u16string& name) = 0;
  // Makes root the document element.
  virtual bool AppendRoot(DomElement& root) = 0;
  // The document element (a declaration, comment or white space before it
  // does not count); null when there is none.
  virtual std::unique_ptr<DomElement> DocumentElement() = 0;
  // Writes the document to the file; the platform's result, negative on
  // failure.
  virtual std::int32_t Save(const std::u16string& path) = 0;
  // Reads and parses the file, synchronously. 0, or a negative code with
  // error filled in.
  virtual std::int32_t Load(const std::u16string& path, ParseError& error) = 0;
};

// Makes a new, empty document; null when the platform cannot.
using DomFactory = std::function<std::unique_ptr<DomDocument>()>;

}  // namespace belumira
