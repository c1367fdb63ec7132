/*
 * Steps through the video input category over COM, keeping each interface in a member that the
 * next step reads. Open must have given kDevices; then each NextMoniker that returns true allows
 * BindFilter, ReadFriendlyName and MakeDevice for that device, until Close drops the pointers.
 */
#include <windows.h>
#include <dshow.h>
#include <oleauto.h>

#include <memory>
#include <string>

#include "base/com_ptr.h"
#include "capture/capture_devices_win32.h"
#include "capture/capture_filter_win32.h"

namespace belumira {

namespace {

class Win32CaptureEnumeration final : public CaptureEnumeration {
 public:
  Opened Open() override {
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  IID_ICreateDevEnum, reinterpret_cast<void**>(&m_system));
    if (FAILED(hr) || !m_system) return Opened::kFailed;
    // S_FALSE and no enumerator: the category is empty.
    hr = m_system->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &m_monikers, 0);
    if (hr == S_OK && m_monikers) return Opened::kDevices;
    return FAILED(hr) ? Opened::kFailed : Opened::kEmpty;
  }

  bool NextMoniker() override {
    m_filter.Reset();
    m_moniker.Reset();
    // Next answers S_FALSE at the end, which SUCCEEDED would accept, so the test is for S_OK
    // exactly.
    return m_monikers && m_monikers->Next(1, &m_moniker, nullptr) == S_OK && m_moniker;
  }

  bool BindFilter() override {
    const HRESULT hr = m_moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_filter));
    return SUCCEEDED(hr) && m_filter;
  }

  bool ReadFriendlyName(std::u16string& name) override {
    ComPtr<IPropertyBag> bag;
    if (FAILED(m_moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) || !bag)
      return false;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    const HRESULT hr = bag->Read(L"FriendlyName", &value, nullptr);
    const bool ok = SUCCEEDED(hr) && value.vt == VT_BSTR && value.bstrVal != nullptr;
    if (ok) {
      const wchar_t* text = value.bstrVal;
      // The length comes from the BSTR itself in 16-bit units, the size of wchar_t on Windows, so
      // each unit maps to one char16_t.
      name.assign(reinterpret_cast<const char16_t*>(text), SysStringLen(value.bstrVal));
    }
    // Frees the BSTR, so the text has to be copied out first; this runs after a failed read too.
    VariantClear(&value);
    return ok;
  }

  std::unique_ptr<CaptureDevice> MakeDevice() override {
    return std::make_unique<CaptureFilter>(m_filter.Get(), m_moniker.Get());
  }

  ThreadScope CallScope() const override { return MultithreadedComScope(); }
  void PinCode() override { PinPluginCode(); }

  // CaptureDeviceList::Build calls this before each of its returns, so the interfaces are released
  // while the listing's thread is still inside its COM scope, even if this object is destroyed
  // later on another thread.
  void Close() override {
    m_filter.Reset();
    m_moniker.Reset();
    m_monikers.Reset();
    m_system.Reset();
  }

 private:
  ComPtr<ICreateDevEnum> m_system;
  ComPtr<IEnumMoniker> m_monikers;
  ComPtr<IMoniker> m_moniker;
  ComPtr<IBaseFilter> m_filter;
};

}  // namespace

std::unique_ptr<CaptureEnumeration> MakeWin32CaptureEnumeration() {
  return std::make_unique<Win32CaptureEnumeration>();
}

}  // namespace belumira
