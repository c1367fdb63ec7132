#pragma once
// The machine's visible top-level windows, for the movie layer: the
// operator picks one by its title and a small picture of it.
//
// Threads: called from HTTP threads; backends keep no state between calls.
#include <cstdint>
#include <string>
#include <vector>

namespace belumira {

class WindowList {
 public:
  struct Window {
    std::uint32_t handle = 0;  // as the pipe's attach message carries it
    std::string title;         // UTF-8
  };
  virtual ~WindowList() = default;
  virtual std::vector<Window> Visible() = 0;
  // A small picture of the window in `bytes` (an image file of the type
  // `contentType`); false when there is no such window now.
  virtual bool Thumbnail(std::uint32_t handle, std::string& contentType, std::string& bytes) = 0;
};

}  // namespace belumira
