/*
 * Builds a device entry that keeps its own counted reference on a possibly null moniker.
 */
#include "capture/capture_filter_win32.h"

namespace belumira {

CaptureFilter::CaptureFilter(IBaseFilter* filter, IMoniker* moniker) : Filter(filter) {
  inUse = false;
  if (moniker != nullptr) moniker->AddRef();
  m_moniker = ComPtr<IMoniker>(moniker);
}

}  // namespace belumira
