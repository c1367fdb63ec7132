#pragma once
// A DirectShow filter with its pins sorted by direction and its information
// read once. Made around an existing filter (the device entries), by class id
// (the null renderer) or from a moniker display name (the sample grabber).
//
// The information records DirectShow hands out hold references (a pin's
// owning filter, a filter's graph): they are released as soon as they are
// read, so no filter ends up holding itself or its graph alive.
//
// Threads: made and destroyed by the capture operations; read-only between.
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "base/com_ptr.h"

namespace belumira {

class Filter {
 public:
  struct Pin {
    ComPtr<IPin> pin;
    PIN_DIRECTION direction = PINDIR_INPUT;
    std::wstring name;
  };
  struct ByClassId {};
  struct ByDisplayName {};

  // Takes its own reference on `filter`. Raises "Filter::InitFilter" (or
  // "IPin::QueryPinInfo" for one pin).
  explicit Filter(IBaseFilter* filter);
  // CoCreateInstance of `classId` (CLSCTX_ALL). Raises
  // "CoCreateInstance(IBaseFilter)", "Filter::InitFilter".
  Filter(ByClassId, const CLSID& classId);
  // Binds a display name's moniker. Raises "CreateBindCtx error",
  // "MkParseDisplayName error", "IMoniker::BindToObject", "InitFilter".
  Filter(ByDisplayName, const wchar_t* displayName);
  virtual ~Filter() = default;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  IBaseFilter* Get() const { return m_filter.Get(); }
  const std::vector<Pin>& InputPins() const { return m_inputPins; }
  const std::vector<Pin>& OutputPins() const { return m_outputPins; }
  const std::wstring& Name() const { return m_name; }

 private:
  void InitFilter(const char* failureText);

  ComPtr<IBaseFilter> m_filter;
  std::vector<Pin> m_inputPins;
  std::vector<Pin> m_outputPins;
  std::wstring m_name;  // FILTER_INFO's name (its graph reference is not kept)
};

}  // namespace belumira
