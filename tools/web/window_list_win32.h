#pragma once
// WindowList over EnumWindows; thumbnails are a scaled copy of the
// window's pixels as a 24-bit BMP file (every browser shows one).
#include "tools/web/window_list.h"

namespace belumira {

class WindowListWin32 final : public WindowList {
 public:
  std::vector<Window> Visible() override;
  bool Thumbnail(std::uint32_t handle, std::string& contentType, std::string& bytes) override;
};

}  // namespace belumira
