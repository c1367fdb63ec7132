/*
 * Configures a DirectShow sample grabber for 24-bit RGB video and passes what it captures to a
 * SampleHandOff. The ShotFilter constructor sets media type and buffering before it installs the
 * callback. While the hand-off reports First(), BufferCB reads the connected format and hands on
 * that and the byte count, not the pixels; later buffers go straight through. The hand-off is held
 * by plain pointer, so it must outlive the callbacks.
 */
#include "capture/shot_filter_win32.h"

#include <dshow.h>

#include "base/plugin_error.h"
#include "capture/callback_identity.h"
#include "capture/sample_rows.h"

namespace belumira {

namespace {
// CLSID_SampleGrabber in the legacy filter category: qedit's grabber, bound
// from its moniker since its class is not registered on every system.
constexpr const wchar_t* kGrabberDisplayName =
    L"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{C1F400A0-3F08-11D3-9F0B-006008039E37}";
// Selects BufferCB; 0 would select SampleCB, which here ignores its sample.
constexpr long kBufferCallback = 1;

ComPtr<ISampleGrabber> GrabberOf(IBaseFilter* filter) {
  ComPtr<ISampleGrabber> grabber;
  if (FAILED(filter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber))) || !grabber)
    throw PluginError("Error querying ISampleGrabber interface");
  return grabber;
}

// The whole media type: its format block and the object it may carry.
void FreeMediaTypeContents(AM_MEDIA_TYPE& type) {
  // Pointers and size are cleared after release, so a second call frees nothing twice.
  if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk != nullptr) type.pUnk->Release();
  type.pUnk = nullptr;
}
}  // namespace

SampleGrabberCallback::SampleGrabberCallback(ISampleGrabber* grabber, SampleHandOff* owner) : m_owner(owner) {
  grabber->AddRef();
  m_grabber = ComPtr<ISampleGrabber>(grabber);
}

// The lambda must cast back to ISampleGrabberCB, the type the pointer had when it became a void*.
STDMETHODIMP SampleGrabberCallback::QueryInterface(REFIID iid, void** out) {
  return AnswerCallbackQuery(reinterpret_cast<const InterfaceId&>(iid), out, static_cast<ISampleGrabberCB*>(this),
                             [](void* self) { static_cast<ISampleGrabberCB*>(self)->AddRef(); });
}

STDMETHODIMP_(ULONG) SampleGrabberCallback::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&m_references)); }

// Returns the decrement's own result, since m_references may be gone after the delete.
STDMETHODIMP_(ULONG) SampleGrabberCallback::Release() {
  const LONG count = InterlockedDecrement(&m_references);
  if (count == 0) delete this;  // the grabber reference goes with the object
  return static_cast<ULONG>(count);
}

STDMETHODIMP SampleGrabberCallback::SampleCB(double, IMediaSample*) { return S_OK; }

STDMETHODIMP SampleGrabberCallback::BufferCB(double, BYTE* buffer, long length) {
  if (m_owner == nullptr) return S_OK;
  // The length is signed: -1 becomes 0 here, where a bare cast would give a huge size.
  const std::size_t bytes = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (!m_owner->First()) return m_owner->OnSample(buffer, bytes);
  AM_MEDIA_TYPE type{};
  const HRESULT hr = m_grabber->GetConnectedMediaType(&type);
  if (FAILED(hr)) return hr;  // the next sample asks again
  CaptureFormat format;
  // A null format block is passed with size 0, so the size never promises bytes that aren't there.
  const FormatCheck check = ReadVideoInfoFormat(type.formattype == FORMAT_VideoInfo, type.pbFormat,
                                                type.pbFormat != nullptr ? type.cbFormat : 0, format);
  // The connected type's format block belongs to the caller, so it is freed whatever the check
  // found.
  FreeMediaTypeContents(type);
  return m_owner->OnFirstSample(check, format, static_cast<std::uint32_t>(bytes));
}

ShotFilter::ShotFilter(SampleHandOff& owner) : Filter(Filter::ByDisplayName{}, kGrabberDisplayName) {
  ComPtr<ISampleGrabber> grabber = GrabberOf(Get());
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB24;
  type.formattype = GUID_NULL;  // any format block
  if (FAILED(grabber->SetMediaType(&type))) throw PluginError("Error ISampleGrabber SetMediaType");
  // One-shot mode would stop the graph after a single sample.
  if (FAILED(grabber->SetOneShot(FALSE))) throw PluginError("Error ISampleGrabber SetOneShot");
  if (FAILED(grabber->SetBufferSamples(TRUE))) throw PluginError("Error ISampleGrabber SetBufferSamples");
  m_callback = ComPtr<SampleGrabberCallback>(new SampleGrabberCallback(grabber.Get(), &owner));
  grabber->SetCallback(m_callback.Get(), kBufferCallback);  // its result is not used
}

ShotFilter::~ShotFilter() = default;  // the callback's reference, then the filter's

void ShotFilter::DetachCallback() {
  ComPtr<ISampleGrabber> grabber = GrabberOf(Get());
  grabber->SetCallback(nullptr, kBufferCallback);
}

}  // namespace belumira
