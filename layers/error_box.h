#pragma once
// The picture loader's message box, behind an interface: native tests record
// it, Wine tests must not block on it.
#include <string>

namespace belumira {

class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  // Shows `text` under the caption `title` with an OK button, without owner
  // window, and returns when the user closes it. Called on a thread of its own.
  virtual void Show(const std::string& title, const std::string& text) = 0;
  // Closes a box that is up (the frame is going away). Any thread.
  virtual void CloseOpen() = 0;
};

}  // namespace belumira
