#pragma once
// IUnknown for the test camera's COM objects, written once: a class derives
// from ComObject<Itself, lifetime, Implements<...>...> and lists the
// interfaces it implements, each with the IIDs it answers for; IID_IUnknown
// is answered by the first, so every query for IUnknown gives the same
// pointer (COM's identity rule). Also the enumerators of one item that
// DirectShow asks a filter and a pin for. Test code only.
//
// Threads: the reference count is atomic; DirectShow adds and releases
// references from the graph's threads and the delivery thread alike.
#include <windows.h>

#include <atomic>

namespace belumira::testcamera {

// Objects and server locks alive in the module: DllCanUnloadNow answers
// from it.
inline std::atomic<long> g_moduleObjects{0};

enum class Lifetime {
  kCounted,  // deleted with its last reference; keeps the module loaded
  kStatic,   // lives as long as the module (the class factory)
  kOwner,    // counted by the object that owns it: Derived::Owner()
};

// One interface of an object and the IIDs it answers for: its own and those
// of the interfaces it derives from (other than IUnknown).
template <typename Interface_, const IID&... Iids>
struct Implements {
  using Interface = Interface_;
  static bool Answers(REFIID iid) { return ((iid == Iids) || ...); }
};

template <typename Derived, Lifetime kLifetime, typename First, typename... Rest>
class ComObject : public First::Interface, public Rest::Interface... {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    Derived* self = static_cast<Derived*>(this);
    if (iid == IID_IUnknown || First::Answers(iid)) {
      *out = static_cast<typename First::Interface*>(self);
    } else {
      // The first of the others that answers (a fold stops at the first true).
      (void)((Rest::Answers(iid) && (*out = static_cast<typename Rest::Interface*>(self), true)) || ...);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override {
    if constexpr (kLifetime == Lifetime::kStatic)
      return 2;
    else if constexpr (kLifetime == Lifetime::kOwner)
      return static_cast<Derived*>(this)->Owner().AddRef();
    else
      return static_cast<ULONG>(++m_refs);
  }
  STDMETHODIMP_(ULONG) Release() override {
    if constexpr (kLifetime == Lifetime::kStatic) {
      return 1;
    } else if constexpr (kLifetime == Lifetime::kOwner) {
      return static_cast<Derived*>(this)->Owner().Release();
    } else {
      const long n = --m_refs;
      if (n == 0) delete this;
      return static_cast<ULONG>(n);
    }
  }

 protected:
  ComObject() {
    if constexpr (kLifetime == Lifetime::kCounted) ++g_moduleObjects;
  }
  // Virtual so that Release deletes the whole object while Derived keeps its
  // destructor private (only Release may end a counted object).
  virtual ~ComObject() {
    if constexpr (kLifetime == Lifetime::kCounted) --g_moduleObjects;
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

 private:
  std::atomic<long> m_refs{1};
};

// An enumerator of the one item of its kind (the filter's one pin, the pin's
// one media type). Derived::Take() hands out the item (a new reference or a
// new copy, nullptr when out of memory); Derived::Copy() makes the clone.
template <typename Derived, typename Interface, const IID& kIid, typename Item>
class OneItemEnum : public ComObject<Derived, Lifetime::kCounted, Implements<Interface, kIid>> {
 public:
  STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override {
    if (items == nullptr) return E_POINTER;
    ULONG n = 0;
    if (count > 0 && m_position < 1) {
      items[0] = static_cast<Derived*>(this)->Take();
      if (items[0] != nullptr) {
        ++m_position;
        n = 1;
      }
    }
    if (fetched != nullptr) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    m_position += count;
    return m_position <= 1 ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    m_position = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<Derived*>(this)->Copy();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
  }

 protected:
  explicit OneItemEnum(ULONG position) : m_position(position) {}
  ULONG Position() const { return m_position; }

 private:
  ULONG m_position;
};

}  // namespace belumira::testcamera
