#include "graphics/screen.h"

#include <windows.h>

namespace belumira {

std::int32_t QueryScreenPixelsPerInchY() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return 96;  // the Windows default, should the screen DC be unavailable
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace belumira
