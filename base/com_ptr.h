#pragma once
// The one holder for COM and Direct3D references: released exactly once.
// Header-only and free of <windows.h>, so it serves any type with
// AddRef/Release (and fakes in tests).
#include <cassert>
#include <utility>

namespace belumira {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over one reference the caller already owns.
  explicit ComPtr(T* owned) : m_p(owned) {}
  ComPtr(const ComPtr& other) : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (T* p = std::exchange(m_p, nullptr)) p->Release();
  }
  // For out-parameters of creating calls; the holder must be empty, so that
  // a reference is never overwritten without its release.
  T** operator&() {
    assert(m_p == nullptr && "ComPtr address taken while it holds a reference");
    return &m_p;
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  T* Detach() { return std::exchange(m_p, nullptr); }

 private:
  T* m_p = nullptr;
};

}  // namespace belumira
