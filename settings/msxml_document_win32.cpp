/*
 * Implements the template DOM on MSXML. Owning wrappers for BSTR and VARIANT carry strings and
 * values across COM, while the element and document classes translate COM results into the
 * interface's empty, false or null answers. A load reads the file into memory under a size cap,
 * has the bytes checked, switches off parser features a template does not need, parses those same
 * bytes and reports what the parser says. The factory at the end creates the document, which in
 * turn makes the elements.
 */
#include "settings/msxml_document_win32.h"

#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/com_ptr.h"
#include "base/win_handle.h"
#include "settings/template_bytes.h"

namespace belumira {
namespace {

// Named here rather than taken from the headers, whose CLSID_DOMDocument
// names another class depending on the SDK.
constexpr CLSID kDomDocumentClass = {0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr IID kDomDocument2Interface = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// A template is three levels deep; the parser need not build deeper ones.
constexpr long kMaxTemplateDepth = 64;
constexpr IID kDomDocumentInterface = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// Relies on wchar_t being 16 bits wide on Windows. The pointer is valid only while the string
// lives and is unchanged.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The file's bytes, at most one more than kMaxTemplateBytes (so a file that
// grows while it is read is still seen as too large). The Win32 error on
// failure.
DWORD ReadCapped(const std::u16string& path, std::vector<std::uint8_t>& bytes) {
  // Sharing read, write and delete lets the open succeed while another program has the file open
  // for writing.
  WinHandle file(CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid()) return GetLastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return GetLastError();
  // A large file is refused without reading it.
  const std::size_t want = size.QuadPart > static_cast<LONGLONG>(kMaxTemplateBytes)
                               ? kMaxTemplateBytes + 1
                               : static_cast<std::size_t>(size.QuadPart) + 1;
  // The zeros are never parsed: a buffer one byte over the limit is enough for CheckTemplateBytes
  // to answer TooLarge.
  if (size.QuadPart > static_cast<LONGLONG>(kMaxTemplateBytes)) {
    bytes.assign(want, 0);
    return ERROR_SUCCESS;
  }
  bytes.resize(want);
  std::size_t got = 0;
  // One read may return fewer bytes than asked, hence the loop. A file of 100 bytes asks for 101,
  // gets 100, and the next read returns 0, which marks the end; the resize then drops the spare
  // byte.
  while (got < want) {
    DWORD n = 0;
    if (!ReadFile(file.Get(), bytes.data() + got, static_cast<DWORD>(want - got), &n, nullptr)) return GetLastError();
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return ERROR_SUCCESS;
}

// Owns one BSTR. Copying is deleted because two owners would free the same string twice.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::u16string& text) : m_b(SysAllocStringLen(Wide(text), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(m_b); }
  BSTR Get() const { return m_b; }
  // For calls that return a string through a pointer. The old string is freed first, since the
  // callee overwrites the pointer without releasing what it held.
  BSTR* Out() {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }
  // Uses the stored length rather than the terminator, so zeros inside the text survive. A null
  // BSTR is an empty string.
  std::u16string Text() const {
    return m_b ? std::u16string(reinterpret_cast<const char16_t*>(m_b), SysStringLen(m_b)) : std::u16string();
  }

 private:
  BSTR m_b = nullptr;
};

// Owns a VARIANT and whatever it holds. Each constructor initialises it first, because
// VariantClear in the destructor acts on the type field.
class Variant {
 public:
  Variant() { VariantInit(&m_v); }
  explicit Variant(const std::u16string& text) {
    VariantInit(&m_v);
    m_v.vt = VT_BSTR;
    m_v.bstrVal = SysAllocStringLen(Wide(text), static_cast<UINT>(text.size()));
  }
  explicit Variant(LONG value) {
    VariantInit(&m_v);
    m_v.vt = VT_I4;
    m_v.lVal = value;
  }
  explicit Variant(bool value) {
    VariantInit(&m_v);
    m_v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than assigned.
    m_v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  // The bytes as a SAFEARRAY of VT_UI1, what a document loads from memory.
  explicit Variant(const std::vector<std::uint8_t>& bytes) {
    VariantInit(&m_v);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    // On failure the value stays VT_EMPTY, which is how Load recognises that the array could not
    // be made.
    if (array == nullptr) return;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      return;
    }
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    // Unlocked before it is handed over, as VariantClear cannot destroy a locked array. Type and
    // pointer are set last, so the destructor sees only a finished array.
    SafeArrayUnaccessData(array);
    m_v.vt = VT_ARRAY | VT_UI1;
    m_v.parray = array;
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&m_v); }
  VARIANT& Get() { return m_v; }

 private:
  VARIANT m_v;
};

// Holds a counted reference to its node, so the handle stays usable after the list or call that
// produced it is gone.
class MsxmlElement final : public DomElement {
 public:
  explicit MsxmlElement(ComPtr<IXMLDOMNode> node) : m_node(std::move(node)) {}
  IXMLDOMNode* Node() const { return m_node.Get(); }

  std::u16string BaseName() const override {
    Bstr name;
    if (FAILED(m_node->get_baseName(name.Out()))) return {};
    return name.Text();
  }

  std::vector<std::unique_ptr<DomElement>> ChildElements(std::size_t maxElements) const override {
    std::vector<std::unique_ptr<DomElement>> children;
    ComPtr<IXMLDOMNodeList> list;
    if (FAILED(m_node->get_childNodes(&list)) || !list) return children;
    // Ends at whichever limit comes first. For 10 elements the budget is 4 * 10 + 16 = 56 nodes,
    // so a long run of comments or text cannot keep the walk going.
    for (std::size_t visited = 0; children.size() < maxElements && visited < ChildNodeBudget(maxElements); ++visited) {
      ComPtr<IXMLDOMNode> child;
      // Compared with S_OK because the end of the list is reported as S_FALSE, which SUCCEEDED
      // would accept.
      if (list->nextNode(&child) != S_OK || !child) break;
      DOMNodeType type = NODE_INVALID;
      if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT)
        children.push_back(std::make_unique<MsxmlElement>(std::move(child)));
    }
    return children;
  }

  bool Text(std::u16string& text) const override {
    Variant value;
    if (FAILED(m_node->get_nodeTypedValue(&value.Get()))) return false;
    // An element without text is a successful read of an empty string, not a failure.
    if (value.Get().vt == VT_NULL || value.Get().vt == VT_EMPTY) {
      text.clear();
      return true;
    }
    // A node that carries a data type can give a number or another typed value; it is converted to
    // a string in place.
    if (value.Get().vt != VT_BSTR && FAILED(VariantChangeType(&value.Get(), &value.Get(), 0, VT_BSTR))) return false;
    BSTR b = value.Get().bstrVal;
    text = b ? std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : std::u16string();
    return true;
  }

  void SetText(const std::u16string& text) override {
    Variant value(text);
    m_node->put_nodeTypedValue(value.Get());
  }

  bool AppendChild(DomElement& child) override {
    ComPtr<IXMLDOMNode> appended;
    // The downcast is valid only for elements of this implementation, which the rule that a child
    // comes from the same document ensures.
    return SUCCEEDED(m_node->appendChild(static_cast<MsxmlElement&>(child).Node(), &appended));
  }

 private:
  ComPtr<IXMLDOMNode> m_node;
};

class MsxmlDocument final : public DomDocument {
 public:
  explicit MsxmlDocument(ComPtr<IXMLDOMDocument> document) : m_doc(std::move(document)) {}

  std::unique_ptr<DomElement> CreateElement(const std::u16string& name) override {
    // The cast selects the LONG constructor; the bare enum would be ambiguous between LONG and
    // bool.
    Variant type(static_cast<LONG>(NODE_ELEMENT));
    Bstr nodeName(name), noNamespace(u"");
    ComPtr<IXMLDOMNode> node;
    if (FAILED(m_doc->createNode(type.Get(), nodeName.Get(), noNamespace.Get(), &node)) || !node) return nullptr;
    return std::make_unique<MsxmlElement>(std::move(node));
  }

  bool AppendRoot(DomElement& root) override {
    ComPtr<IXMLDOMNode> appended;
    return SUCCEEDED(m_doc->appendChild(static_cast<MsxmlElement&>(root).Node(), &appended));
  }

  std::unique_ptr<DomElement> DocumentElement() override {
    ComPtr<IXMLDOMElement> element;
    if (FAILED(m_doc->get_documentElement(&element)) || !element) return nullptr;
    ComPtr<IXMLDOMNode> node;
    // MsxmlElement stores the base node interface, so the element is asked for it.
    if (FAILED(element->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node))) || !node) return nullptr;
    return std::make_unique<MsxmlElement>(std::move(node));
  }

  std::int32_t Save(const std::u16string& path) override {
    Variant target(path);
    return static_cast<std::int32_t>(m_doc->save(target.Get()));
  }

  std::int32_t Load(const std::u16string& path, ParseError& error) override {
    // The bytes are read and checked here, then parsed from memory: the
    // parser sees exactly what was checked, however the file changes.
    std::vector<std::uint8_t> bytes;
    if (const DWORD readError = ReadCapped(path, bytes); readError != ERROR_SUCCESS) {
      error.errorCode = static_cast<std::int32_t>(HRESULT_FROM_WIN32(readError));
      error.url = path;
      error.reason = u"The template file could not be read.";
      return error.errorCode;
    }
    if (const TemplateBytesProblem problem = CheckTemplateBytes(bytes.data(), bytes.size());
        problem != TemplateBytesProblem::None) {
      error.errorCode = TemplateBytesCode(problem);
      error.url = path;
      error.reason = TemplateBytesReason(problem);
      return error.errorCode;
    }
    // Synchronous: an asynchronous load would have to pump this thread's
    // messages, re-entering the host (the reapply runs inside OnDXInit) and
    // possibly swallowing its quit message. The parser's own guards as
    // well, where this MSXML has them: no DTD, nothing outside fetched, no
    // validation, and no depth a template never has.
    m_doc->put_async(VARIANT_FALSE);
    m_doc->put_resolveExternals(VARIANT_FALSE);
    m_doc->put_validateOnParse(VARIANT_FALSE);
    ComPtr<IXMLDOMDocument2> document2;
    // The property calls need the newer interface. Without it the load goes on with the flags set
    // above, and a property this parser does not know is likewise passed over.
    if (SUCCEEDED(m_doc->QueryInterface(kDomDocument2Interface, reinterpret_cast<void**>(&document2))) && document2) {
      Variant yes(true), no(false), depth(static_cast<LONG>(kMaxTemplateDepth));
      Bstr prohibitDtd(u"ProhibitDTD"), resolveExternals(u"ResolveExternals"), maxDepth(u"MaxElementDepth");
      document2->setProperty(prohibitDtd.Get(), yes.Get());
      document2->setProperty(resolveExternals.Get(), no.Get());
      document2->setProperty(maxDepth.Get(), depth.Get());
    }
    Variant source(bytes);
    if (source.Get().vt == VT_EMPTY) return static_cast<std::int32_t>(E_OUTOFMEMORY);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A document that does not parse can return S_FALSE, which is no failure code, so success is
    // judged by the parse error and the loaded flag.
    const HRESULT result = m_doc->load(source.Get(), &loaded);
    ComPtr<IXMLDOMParseError> parseError;
    if (FAILED(m_doc->get_parseError(&parseError)) || !parseError) return static_cast<std::int32_t>(E_FAIL);
    long code = 0;
    parseError->get_errorCode(&code);
    if (code == 0 && loaded == VARIANT_TRUE) return 0;
    // The parser's code comes first, then a failing HRESULT, then E_FAIL. A load that returned
    // S_FALSE with code 0 thus still gives a negative result instead of 0.
    error.errorCode = static_cast<std::int32_t>(code != 0 ? code : (FAILED(result) ? result : E_FAIL));
    // Stops at the first read that fails, as the platform's own reporting.
    long line = 0, linePos = 0;
    Bstr url, reason;
    if (SUCCEEDED(parseError->get_line(&line)) && SUCCEEDED(parseError->get_linepos(&linePos))) {
      error.line = static_cast<std::int32_t>(line);
      error.linePos = static_cast<std::int32_t>(linePos);
      if (SUCCEEDED(parseError->get_url(url.Out()))) {
        error.url = url.Text();
        if (SUCCEEDED(parseError->get_reason(reason.Out()))) error.reason = reason.Text();
      }
    }
    // Parsing from memory gives the parser no file name to report, so the path stands in.
    if (error.url.empty()) error.url = path;
    if (error.reason.empty()) error.reason = u"The file could not be read.";
    return error.errorCode;
  }

 private:
  ComPtr<IXMLDOMDocument> m_doc;
};

}  // namespace

std::unique_ptr<DomDocument> MakeMsxmlDocument() {
  ComPtr<IXMLDOMDocument> document;
  // Creation also fails on a thread where COM is not initialised, so callers must test for null.
  if (FAILED(CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentInterface,
                              reinterpret_cast<void**>(&document))) ||
      !document)
    return nullptr;
  return std::make_unique<MsxmlDocument>(std::move(document));
}

}  // namespace belumira
