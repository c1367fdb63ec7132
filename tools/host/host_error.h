#pragma once
// A failed command or expectation: the text names what went wrong; the
// script runner adds the script line.
#include <stdexcept>
#include <string>

namespace belumira {

class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace belumira
