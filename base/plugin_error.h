#pragma once
// The one error type of the plug-in: it carries a fixed text naming the failed
// call ("D3DDevice->GetViewport", "D3DXCreateFont error", ...). Every host slot
// catches it, logs the text and answers a failure result.
#include <stdexcept>

namespace belumira {

class PluginError : public std::runtime_error {
 public:
  explicit PluginError(const char* fixedText) : std::runtime_error(fixedText) {}
};

}  // namespace belumira
