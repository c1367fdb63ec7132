// A video capture source filter of our own, so the camera can be tested on
// machines without a camera: an in-process COM server whose one output pin
// (capture pin category) delivers RGB24 frames of a known moving pattern
// (test_camera_config.h) at the size and rate the setup program left in the
// registry. Test code only; it needs nothing but the system's DLLs.
//
// Threads: the graph calls the filter and the pin on its own threads; one
// lock guards the state and the connection. The delivery thread runs from the
// first pause to the stop and sends samples only while running, as a live
// source does.
#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <thread>

#include "tests/capture/test_camera/com_object.h"
#include "tests/capture/test_camera/test_camera_config.h"

namespace belumira::testcamera {
namespace {

// Serves a pretend camera to DirectShow: DllGetClassObject hands out the one factory, whose
// CreateInstance builds a TestCameraFilter that reads its size and rate once. Connecting the pin
// settles the media type, the receiver's input and the allocator. Pause then commits the allocator
// and starts the Deliver thread, Run lets that thread send painted frames, and Stop ends and joins
// it. The pin lives inside the filter and shares its lock and its reference count. Named events
// let a test hold certain calls, and the module's object count decides when the DLL may be
// unloaded.
template <typename T>
void SafeRelease(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// The defaults apply to each value on its own: a missing, mistyped or out-of-range one leaves the
// others as read.
struct Settings {
  int width = 320;
  int height = 240;
  int rate = 30;
};

// Falls back to 320 by 240 at 30 frames when the key cannot be opened, so the camera works without
// the setup program having run.
Settings ReadSettings() {
  Settings s;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
  auto read = [&](const wchar_t* name, int& value, int low, int high) {
    DWORD v = 0, size = sizeof v, type = 0;
    // Only a REG_DWORD inside the range is taken. A value above the int range turns negative in
    // the cast and fails the lower bound.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && static_cast<int>(v) >= low && static_cast<int>(v) <= high)
      value = static_cast<int>(v);
  };
  read(L"Width", s.width, 2, 4096);
  read(L"Height", s.height, 2, 4096);
  // The lower bound of 1 also keeps the divisions by the rate, in FillMediaType and Deliver, away
  // from zero.
  read(L"Rate", s.rate, 1, 240);
  RegCloseKey(key);
  return s;
}

// The one media type offered: RGB24, top-down (negative height), so the
// buffer's first row is the pattern's top row.
void FillMediaType(const Settings& s, AM_MEDIA_TYPE& mt) {
  // Zeroed before the allocation, so a failure leaves pbFormat null; Connect tests that to detect
  // running out of memory.
  std::memset(&mt, 0, sizeof mt);
  // Allocated with the COM task allocator because whoever receives a media type frees its format
  // block with CoTaskMemFree.
  auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (vih == nullptr) return;
  std::memset(vih, 0, sizeof *vih);
  // Rows are padded to a multiple of four bytes: 161 pixels take 483 bytes and get a stride of
  // 484. Paint computes the same value, and the two must stay equal.
  const LONG stride = (s.width * 3 + 3) & ~3;
  // In units of 100 ns, so 30 frames a second give 333333.
  vih->AvgTimePerFrame = 10000000LL / s.rate;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = s.width;
  vih->bmiHeader.biHeight = -s.height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = 24;
  vih->bmiHeader.biCompression = BI_RGB;
  vih->bmiHeader.biSizeImage = static_cast<DWORD>(stride * s.height);
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB24;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = vih->bmiHeader.biSizeImage;
  mt.formattype = FORMAT_VideoInfo;
  mt.cbFormat = sizeof(VIDEOINFOHEADER);
  mt.pbFormat = reinterpret_cast<BYTE*>(vih);
}

// Releases what the structure points to, not the structure itself. The pointers are cleared, so a
// second call on the same structure does nothing.
void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat != nullptr) CoTaskMemFree(mt.pbFormat);
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  SafeRelease(mt.pUnk);
}

// Makes a deep copy of the format block, which leaves each side to free its own. False means the
// block could not be allocated.
bool CopyMediaType(AM_MEDIA_TYPE& to, const AM_MEDIA_TYPE& from) {
  to = from;
  // The plain copy above took over the pointer without a reference; dropping it keeps
  // FreeMediaType from releasing something the copy does not own.
  to.pUnk = nullptr;
  if (from.cbFormat != 0 && from.pbFormat != nullptr) {
    to.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
    if (to.pbFormat == nullptr) return false;
    std::memcpy(to.pbFormat, from.pbFormat, from.cbFormat);
  } else {
    to.pbFormat = nullptr;
    to.cbFormat = 0;
  }
  return true;
}

// A test makes the camera hang in Stop, Run or its filter's creation (Bind),
// as a stuck driver does, by creating this process's event
// "BelumiraTestCameraHold<Step>-<process id>"; the call goes on once the event is set (or after a
// minute, so nothing hangs for ever). True when the call was held.
bool HoldWhileAsked(const wchar_t* step) {
  // Room to spare: the longest name is 22 characters, a four-letter step, a dash and at most ten
  // digits, 37 in all plus the terminator.
  wchar_t name[64];
  std::swprintf(name, 64, L"BelumiraTestCameraHold%ls-%lu", step, GetCurrentProcessId());
  HANDLE held = OpenEventW(SYNCHRONIZE, FALSE, name);
  // The usual case: no test has made the event, so the call carries on at once.
  if (held == nullptr) return false;
  WaitForSingleObject(held, 60000);
  CloseHandle(held);
  return true;
}

// A filter whose stop or run was held sets "BelumiraTestCameraHeldGone-<process id>"
// as it goes (when the test made that event): the graph that held it is gone.
void SayHeldFilterGone() {
  wchar_t name[64];
  std::swprintf(name, 64, L"BelumiraTestCameraHeldGone-%lu", GetCurrentProcessId());
  HANDLE gone = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (gone == nullptr) return;
  SetEvent(gone);
  CloseHandle(gone);
}

class TestCameraFilter;

// Enumerates the single media type. It keeps its own copy of the settings and so does not need the
// filter to stay alive.
class MediaTypeEnum final : public OneItemEnum<MediaTypeEnum, IEnumMediaTypes, IID_IEnumMediaTypes, AM_MEDIA_TYPE*> {
 public:
  MediaTypeEnum(const Settings& s, ULONG position) : OneItemEnum(position), m_settings(s) {}
  AM_MEDIA_TYPE* Take() {
    // The structure comes from the task allocator as well, since the caller of Next frees both it
    // and the format block.
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (mt != nullptr) FillMediaType(m_settings, *mt);
    return mt;
  }
  MediaTypeEnum* Copy() const { return new (std::nothrow) MediaTypeEnum(m_settings, Position()); }

 private:
  // Private, so the object can only end through its last Release.
  ~MediaTypeEnum() override = default;
  Settings m_settings;
};

// The output pin. Its reference count is the filter's: the pin lives as long
// as the filter.
class OutputPin final : public ComObject<OutputPin, Lifetime::kOwner, Implements<IPin, IID_IPin>,
                                         Implements<IKsPropertySet, IID_IKsPropertySet>> {
 public:
  explicit OutputPin(TestCameraFilter& filter) : m_filter(filter) {}
  // Normally finds nothing left, because the filter's destructor has already disconnected; the
  // cleared pointers make the repeat harmless.
  ~OutputPin() override { DisconnectLocked(); }

  // Defined further down, where TestCameraFilter is a complete type and converts to IUnknown.
  IUnknown& Owner();

  // IPin
  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) override;
  // An output pin starts connections and does not receive them. The end-of-stream and flush calls
  // below are refused likewise, as they belong to input pins.
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* dir) override {
    if (dir == nullptr) return E_POINTER;
    *dir = PINDIR_OUTPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* mt) override { return Acceptable(mt) ? S_OK : S_FALSE; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IKsPropertySet: the pin category, which the capture graph builder asks.
  STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
  // Answers one property, the pin's category. A call without a data buffer only learns the size
  // needed; a buffer smaller than a GUID is refused, though the size has by then been reported.
  STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (data == nullptr && returned == nullptr) return E_POINTER;
    if (returned != nullptr) *returned = sizeof(GUID);
    if (data == nullptr) return S_OK;
    if (size < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = PIN_CATEGORY_CAPTURE;
    return S_OK;
  }
  STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // The category can be read but not set, in line with Set answering E_NOTIMPL.
    if (support != nullptr) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }

  // For the filter, under its lock.
  void DisconnectLocked();
  // Borrowed pointers: to use one after the lock is let go, take a reference first, as Deliver
  // does.
  IMemInputPin* Input() const { return m_input; }
  IMemAllocator* Allocator() const { return m_allocator; }
  bool Connected() const { return m_connected != nullptr; }

 private:
  bool Acceptable(const AM_MEDIA_TYPE* mt) const;

  // A plain reference, not a counted one: the filter contains the pin, so counting it would keep
  // the filter alive for ever.
  TestCameraFilter& m_filter;
  // This pointer and the two below each hold a reference from a successful Connect until
  // DisconnectLocked, and are set and cleared together.
  IPin* m_connected = nullptr;
  IMemInputPin* m_input = nullptr;
  IMemAllocator* m_allocator = nullptr;
  // Owns its format block while connected and is zeroed otherwise.
  AM_MEDIA_TYPE m_type{};
};

// Enumerates the single pin. Its reference on the pin is counted by the filter, so the filter
// cannot go while an enumerator exists.
class PinEnum final : public OneItemEnum<PinEnum, IEnumPins, IID_IEnumPins, IPin*> {
 public:
  PinEnum(IPin* pin, ULONG position) : OneItemEnum(position), m_pin(pin) { m_pin->AddRef(); }
  IPin* Take() {
    // The caller of Next gets a reference of its own and must release it.
    m_pin->AddRef();
    return m_pin;
  }
  PinEnum* Copy() const { return new (std::nothrow) PinEnum(m_pin, Position()); }

 private:
  ~PinEnum() override { m_pin->Release(); }
  IPin* m_pin;
};

class TestCameraFilter final
    : public ComObject<TestCameraFilter, Lifetime::kCounted,
                       Implements<IBaseFilter, IID_IBaseFilter, IID_IMediaFilter, IID_IPersist>> {
 public:
  // The pin only stores the reference here and must not call into the filter yet, as the members
  // after it are not built.
  TestCameraFilter() : m_settings(ReadSettings()), m_pin(*this) {}

  STDMETHODIMP GetClassID(CLSID* id) override {
    if (id == nullptr) return E_POINTER;
    *id = kClsid;
    return S_OK;
  }

  // Can be called repeatedly: once the thread has been moved out and joined, a further call finds
  // nothing to join.
  STDMETHODIMP Stop() override {
    // The state is read under the lock, but the hold happens outside it, so other calls can still
    // get in while a test keeps Stop waiting.
    bool running = false;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      running = m_state != State_Stopped;
    }
    // Only a stop that ends a run hangs (not the one of the destructor).
    if (running && HoldWhileAsked(L"Stop")) m_wasHeld = true;
    std::thread worker;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_state = State_Stopped;
      m_quit = true;
      // A delivery waiting for a buffer gives up at once.
      if (m_pin.Allocator() != nullptr) m_pin.Allocator()->Decommit();
      // Moved out in the same locked section that sets the state, so m_thread is empty whenever
      // the state is stopped and Pause may assign a new thread to it.
      worker = std::move(m_thread);
    }
    // Joined without the lock, because Deliver takes it on every turn and would otherwise never
    // get to see m_quit. The wait can include one sleep, about 33 ms at 30 frames a second.
    if (worker.joinable()) worker.join();
    return S_OK;
  }
  // Starts delivery only when coming from stopped with a connected pin. Coming from running, it
  // merely changes the state: the thread stays alive and sends nothing.
  STDMETHODIMP Pause() override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State_Stopped && m_pin.Connected()) {
      // Before the thread starts, since an allocator that is not committed gives out no buffers.
      if (FAILED(m_pin.Allocator()->Commit())) return E_FAIL;
      m_quit = false;
      // The new thread first waits for the lock held here, so it sees the state set below.
      m_thread = std::thread([this] { Deliver(); });
    }
    m_state = State_Paused;
    return S_OK;
  }
  STDMETHODIMP Run(REFERENCE_TIME) override {
    if (HoldWhileAsked(L"Run")) m_wasHeld = true;
    if (m_state == State_Stopped) {
      // Called before the lock is taken below, since Pause locks the same mutex. This way a graph
      // that runs the filter straight from stopped still gets its thread.
      const HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = State_Running;
    return S_OK;
  }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    *state = m_state;
    // A live source has nothing to cue while paused.
    return m_state == State_Paused ? VFW_S_CANT_CUE : S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override {
    std::lock_guard<std::mutex> guard(m_lock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot drop its last reference.
    if (clock != nullptr) clock->AddRef();
    SafeRelease(m_clock);
    m_clock = clock;
    return S_OK;
  }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    if (clock == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *clock = m_clock;
    // The caller owns this reference; with no clock set it receives null and still S_OK.
    if (m_clock != nullptr) m_clock->AddRef();
    return S_OK;
  }

  STDMETHODIMP EnumPins(IEnumPins** out) override {
    if (out == nullptr) return E_POINTER;
    *out = new (std::nothrow) PinEnum(&m_pin, 0);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
    if (pin == nullptr) return E_POINTER;
    *pin = nullptr;
    if (id == nullptr || std::wcscmp(id, L"Capture") != 0) return VFW_E_NOT_FOUND;
    *pin = &m_pin;
    // Raises the filter's own count, through the pin's Owner.
    m_pin.AddRef();
    return S_OK;
  }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (info == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    std::wcsncpy(info->achName, m_name, MAX_FILTER_NAME);
    // wcsncpy leaves out the terminator when the name fills the buffer, so it is put in by hand.
    info->achName[MAX_FILTER_NAME - 1] = L'\0';
    info->pGraph = m_graph;
    // The caller must release the graph pointer, even though the filter itself holds no reference
    // on it.
    if (m_graph != nullptr) m_graph->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_graph = graph;  // not counted: the graph holds us
    m_name[0] = L'\0';
    if (name != nullptr) {
      std::wcsncpy(m_name, name, MAX_FILTER_NAME);
      m_name[MAX_FILTER_NAME - 1] = L'\0';
    }
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  std::mutex& Lock() { return m_lock; }
  FILTER_STATE StateNow() const { return m_state; }
  const Settings& Config() const { return m_settings; }

 private:
  ~TestCameraFilter() override {
    // First, while the connection is still in place: the delivery thread must be gone before the
    // pin lets go of its input and allocator, and a std::thread may not be destroyed while
    // joinable.
    Stop();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_pin.DisconnectLocked();
    }
    SafeRelease(m_clock);
    // After the thread has ended and the connection and clock are released, so a test waiting for
    // the event finds them gone.
    if (m_wasHeld) SayHeldFilterGone();
  }

  // The thread's loop. Each turn takes a snapshot of the state and the connection under the lock,
  // then works without it.
  void Deliver() {
    const DWORD period = static_cast<DWORD>(1000 / m_settings.rate);
    unsigned frame = 0;
    for (;;) {
      IMemInputPin* input = nullptr;
      IMemAllocator* allocator = nullptr;
      bool running = false;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_quit) return;
        running = m_state == State_Running;
        input = m_pin.Input();
        allocator = m_pin.Allocator();
        // Its own references keep both objects valid after the lock is released. The lock must not
        // be held during GetBuffer or Receive, which can block, because Stop needs it to decommit
        // the allocator.
        if (input != nullptr) input->AddRef();
        if (allocator != nullptr) allocator->AddRef();
      }
      if (running && input != nullptr && allocator != nullptr) {
        IMediaSample* sample = nullptr;
        // Fails once Stop has decommitted the allocator; the next turn then sees m_quit and
        // returns.
        if (SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0)) && sample != nullptr) {
          // The frame number advances only when a buffer was obtained, so the pattern stands still
          // while paused and goes on from the same place.
          Paint(sample, frame++);
          input->Receive(sample);
          sample->Release();
        }
      }
      SafeRelease(input);
      SafeRelease(allocator);
      // The sleep comes on top of the time spent painting and delivering, so the real rate lies a
      // little below the set one. It also runs while paused, which keeps the loop from spinning.
      Sleep(period);
    }
  }

  void Paint(IMediaSample* sample, unsigned frame) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) return;
    // Read without the lock: the settings do not change after construction.
    const int w = m_settings.width, h = m_settings.height;
    const long stride = (w * 3 + 3) & ~3;
    const long size = stride * h;
    // A buffer too small for the whole picture is left unpainted. At 320 by 240 the picture needs
    // 960 x 240 = 230400 bytes.
    if (sample->GetSize() < size) return;
    for (int y = 0; y < h; ++y) {
      BYTE* row = data + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < w; ++x) {
        const Rgb c = PatternAt(x, y, w, h, frame);
        // RGB24 stores blue first, then green and red.
        row[x * 3] = c.b;
        row[x * 3 + 1] = c.g;
        row[x * 3 + 2] = c.r;
      }
    }
    sample->SetActualDataLength(size);
    sample->SetTime(nullptr, nullptr);  // live: shown when it arrives
    sample->SetSyncPoint(TRUE);
  }

  std::mutex m_lock;
  Settings m_settings;
  OutputPin m_pin;
  FILTER_STATE m_state = State_Stopped;
  // Guarded by m_lock: set by Stop, cleared by Pause and read by Deliver.
  bool m_quit = false;
  // Atomic because Stop and Run set it outside the lock.
  std::atomic<bool> m_wasHeld{false};
  std::thread m_thread;
  IReferenceClock* m_clock = nullptr;
  IFilterGraph* m_graph = nullptr;
  wchar_t m_name[MAX_FILTER_NAME] = L"";

  friend class OutputPin;
};

IUnknown& OutputPin::Owner() { return m_filter; }

// A null type or a GUID_NULL field means "anything", which is how callers pass a partial type.
// Only the three GUIDs are compared; the size in a format block is not looked at.
bool OutputPin::Acceptable(const AM_MEDIA_TYPE* mt) const {
  if (mt == nullptr) return true;
  if (mt->majortype != GUID_NULL && mt->majortype != MEDIATYPE_Video) return false;
  if (mt->subtype != GUID_NULL && mt->subtype != MEDIASUBTYPE_RGB24) return false;
  if (mt->formattype != GUID_NULL && mt->formattype != FORMAT_VideoInfo) return false;
  return true;
}

STDMETHODIMP OutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* wanted) {
  if (receiver == nullptr) return E_POINTER;
  // Held to the end, so the filter cannot leave the stopped state halfway through a connection.
  std::lock_guard<std::mutex> guard(m_filter.Lock());
  if (m_connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (m_filter.StateNow() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!Acceptable(wanted)) return VFW_E_TYPE_NOT_ACCEPTED;
  AM_MEDIA_TYPE mt;
  // The filter offers its own type and takes only the kind from the wanted one, so the size is
  // always the configured one.
  FillMediaType(m_filter.Config(), mt);
  if (mt.pbFormat == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = receiver->ReceiveConnection(static_cast<IPin*>(this), &mt);
  if (FAILED(hr)) {
    FreeMediaType(mt);
    // Nothing to undo at the receiver, as it refused the connection. From here on, a failure has
    // to disconnect it again.
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  IMemInputPin* input = nullptr;
  hr = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
  IMemAllocator* allocator = nullptr;
  if (SUCCEEDED(hr)) {
    // The receiver's allocator is preferred; without one, the system's memory allocator steps in,
    // and hr then carries the result of creating it.
    if (FAILED(input->GetAllocator(&allocator)) || allocator == nullptr)
      hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(&allocator));
  }
  if (SUCCEEDED(hr)) {
    ALLOCATOR_PROPERTIES want{}, got{};
    input->GetAllocatorRequirements(&want);
    // At least two buffers, so one can be filled while the receiver still keeps the other; a
    // receiver that asks for more gets its number.
    want.cBuffers = want.cBuffers > 2 ? want.cBuffers : 2;
    want.cbBuffer = static_cast<long>(mt.lSampleSize);
    if (want.cbAlign <= 0) want.cbAlign = 1;
    hr = allocator->SetProperties(&want, &got);
    // An allocator may settle on other values than those asked for; buffers too small for a
    // picture make the connection fail.
    if (SUCCEEDED(hr) && got.cbBuffer < want.cbBuffer) hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) hr = input->NotifyAllocator(allocator, FALSE);
  if (FAILED(hr)) {
    SafeRelease(allocator);
    SafeRelease(input);
    // The receiver already considers itself connected, so it has to be told, or it would stay tied
    // to a pin that kept nothing.
    receiver->Disconnect();
    FreeMediaType(mt);
    return hr;
  }
  receiver->AddRef();
  m_connected = receiver;
  m_input = input;
  m_allocator = allocator;
  // A shallow copy that hands the format block over to the pin, which is why mt is not freed on
  // this path.
  m_type = mt;
  return S_OK;
}

void OutputPin::DisconnectLocked() {
  SafeRelease(m_connected);
  SafeRelease(m_input);
  SafeRelease(m_allocator);
  FreeMediaType(m_type);
}

STDMETHODIMP OutputPin::Disconnect() {
  std::lock_guard<std::mutex> guard(m_filter.Lock());
  // Refused unless stopped, because the delivery thread may be using the input and the allocator.
  if (m_filter.StateNow() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (m_connected == nullptr) return S_FALSE;
  if (m_allocator != nullptr) m_allocator->Decommit();
  DisconnectLocked();
  return S_OK;
}

STDMETHODIMP OutputPin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_filter.Lock());
  *pin = m_connected;
  if (m_connected == nullptr) return VFW_E_NOT_CONNECTED;
  // The caller receives its own reference; when unconnected it gets null along with the error.
  m_connected->AddRef();
  return S_OK;
}

STDMETHODIMP OutputPin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
  if (mt == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_filter.Lock());
  if (m_connected == nullptr) {
    // Zeroed so that a caller who frees the type despite the error finds no stray pointers.
    std::memset(mt, 0, sizeof *mt);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(*mt, m_type) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP OutputPin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = &m_filter;
  // The caller of QueryPinInfo releases the filter pointer, so it needs a reference of its own.
  m_filter.AddRef();
  info->dir = PINDIR_OUTPUT;
  std::wcsncpy(info->achName, L"Capture", MAX_PIN_NAME);
  return S_OK;
}

STDMETHODIMP OutputPin::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  // Counts the terminator: eight wide characters, 16 bytes on Windows. The text must match the one
  // FindPin accepts.
  const std::size_t bytes = sizeof(L"Capture");
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*id, L"Capture", bytes);
  return S_OK;
}

STDMETHODIMP OutputPin::EnumMediaTypes(IEnumMediaTypes** out) {
  if (out == nullptr) return E_POINTER;
  *out = new (std::nothrow) MediaTypeEnum(m_filter.Config(), 0);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Makes the filters. Its reference count is a constant, so it does not count as a living object of
// the module.
class Factory final : public ComObject<Factory, Lifetime::kStatic, Implements<IClassFactory, IID_IClassFactory>> {
 public:
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The filter cannot be part of an outer object, because its interfaces answer with its own
    // identity.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    HoldWhileAsked(L"Bind");  // a device whose filter is slow to bind
    auto* filter = new (std::nothrow) TestCameraFilter();
    if (filter == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = filter->QueryInterface(iid, out);
    // Drops the reference the filter was born with. After a successful query the caller's is left;
    // after a failed one this deletes the filter.
    filter->Release();
    return hr;
  }
  // Server locks share one counter with the living objects, so either kind keeps the module
  // loaded.
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock)
      ++g_moduleObjects;
    else
      --g_moduleObjects;
    return S_OK;
  }
};

Factory g_factory;

}  // namespace
}  // namespace belumira::testcamera

using belumira::testcamera::g_factory;
using belumira::testcamera::g_moduleObjects;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Nothing here needs to hear of threads starting and ending, so those notifications are turned
  // off.
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

// The way in for COM: any class other than the camera's is turned down, and out is null after
// every failure that had a pointer to write to.
extern "C" HRESULT __stdcall DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (classId != belumira::testcamera::kClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

// References to the factory do not show in the counter, so a client that wants to keep only the
// factory has to call LockServer.
extern "C" HRESULT __stdcall DllCanUnloadNow() { return g_moduleObjects == 0 ? S_OK : S_FALSE; }
