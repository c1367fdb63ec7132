#pragma once
// A device entry of the capture list: the device's filter (made once, when
// the list is built, and reused by every capture graph), its moniker and
// the in-use mark.
#include <windows.h>
#include <strmif.h>

#include "base/com_ptr.h"
#include "capture/capture_device.h"
#include "capture/filter_win32.h"

namespace belumira {

class CaptureFilter final : public CaptureDevice, public Filter {
 public:
  // Raises what Filter raises; takes its own references.
  CaptureFilter(IBaseFilter* filter, IMoniker* moniker);

  IMoniker* Moniker() const { return m_moniker.Get(); }

 private:
  ComPtr<IMoniker> m_moniker;
};

}  // namespace belumira
