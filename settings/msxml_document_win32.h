#pragma once
// MSXML behind the template DOM: the platform's version-independent DOM
// document class, asked for IXMLDOMDocument. COM must already be initialised
// on the calling thread (the host does that on the threads that call us).
#include <memory>

#include "settings/dom.h"

namespace belumira {

// Null when the document object cannot be created.
std::unique_ptr<DomDocument> MakeMsxmlDocument();

}  // namespace belumira
