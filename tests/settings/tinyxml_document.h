#pragma once
// tinyxml2 behind the template DOM, for the native tests and the fuzz
// target. Paths are the store's Windows paths; mapPath turns one into a
// file of this machine.
#include <functional>
#include <memory>
#include <string>

#include "settings/dom.h"

namespace belumira::settingstest {

using PathMap = std::function<std::string(const std::u16string&)>;

std::unique_ptr<belumira::DomDocument> MakeTinyDocument(PathMap mapPath);
// Parses text as a file would be; 0 or a negative code.
std::int32_t ParseTinyDocument(belumira::DomDocument& document, const std::string& text);

std::string Utf8(const std::u16string& text);
std::u16string Utf16(const std::string& utf8);

}  // namespace belumira::settingstest
