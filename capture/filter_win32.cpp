/*
 * Wraps a DirectShow filter that is passed in, created by class id or bound from a display name.
 * Each constructor first puts a reference in m_filter, then InitFilter reads the name and sorts
 * the pins. A throw from InitFilter still releases that reference, since members already built are
 * destroyed.
 */
#include "capture/filter_win32.h"

#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

Filter::Filter(IBaseFilter* filter) {
  if (filter == nullptr) throw PluginError("Filter::InitFilter");
  filter->AddRef();
  m_filter = ComPtr<IBaseFilter>(filter);
  InitFilter("Filter::InitFilter");
}

Filter::Filter(ByClassId, const CLSID& classId) {
  const HRESULT hr =
      CoCreateInstance(classId, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
  // A success code with a null pointer counts as failure too, because InitFilter uses m_filter
  // untested.
  if (FAILED(hr) || !m_filter) {
    LOG_LINE_HEX("CoCreateInstance of a filter failed", hr);
    throw PluginError("CoCreateInstance(IBaseFilter)");
  }
  InitFilter("Filter::InitFilter");
}

Filter::Filter(ByDisplayName, const wchar_t* displayName) {
  ComPtr<IBindCtx> context;
  HRESULT hr = CreateBindCtx(0, &context);
  if (FAILED(hr)) throw PluginError("CreateBindCtx error");
  ComPtr<IMoniker> moniker;
  ULONG eaten = 0;
  hr = MkParseDisplayName(context.Get(), displayName, &eaten, &moniker);
  if (FAILED(hr) || !moniker) {
    LOG_LINE_HEX("MkParseDisplayName failed", hr);
    throw PluginError("MkParseDisplayName error");
  }
  hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
  if (FAILED(hr) || !m_filter) {
    LOG_LINE_HEX("IMoniker::BindToObject failed", hr);
    throw PluginError("IMoniker::BindToObject");
  }
  InitFilter("InitFilter");
}

void Filter::InitFilter(const char* failureText) {
  FILTER_INFO info{};
  if (FAILED(m_filter->QueryFilterInfo(&info))) throw PluginError(failureText);
  // The record's graph reference is ours to release; keeping it would hold
  // the graph (which holds this filter) alive.
  if (info.pGraph != nullptr) info.pGraph->Release();
  // Forces an end into the fixed array, so the assignment below cannot read past it.
  info.achName[MAX_FILTER_NAME - 1] = L'\0';
  m_name = info.achName;

  ComPtr<IEnumPins> pins;
  if (FAILED(m_filter->EnumPins(&pins)) || !pins) throw PluginError(failureText);
  for (;;) {
    ComPtr<IPin> pin;
    // Anything but S_OK, an error included, ends the list; the pins read so far are kept.
    if (pins->Next(1, &pin, nullptr) != S_OK) break;
    PIN_INFO pinInfo{};
    if (FAILED(pin->QueryPinInfo(&pinInfo))) throw PluginError("IPin::QueryPinInfo");
    // Likewise the pin record's reference on its own filter.
    if (pinInfo.pFilter != nullptr) pinInfo.pFilter->Release();
    pinInfo.achName[MAX_PIN_NAME - 1] = L'\0';
    Pin record;
    record.direction = pinInfo.dir;
    record.name = pinInfo.achName;
    // Moved only after QueryPinInfo, which needs `pin`; the record then owns the enumerator's
    // reference.
    record.pin = std::move(pin);
    (record.direction == PINDIR_INPUT ? m_inputPins : m_outputPins).push_back(std::move(record));
  }
}

}  // namespace belumira
