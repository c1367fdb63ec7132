/*
 * Passes a handle from holder to holder by move, leaving null in the source so that its own
 * destructor finds nothing to close.
 */
#pragma once
// The one holder for Win32 kernel handles: closed exactly once.
#include <windows.h>

#include <utility>

namespace belumira {

class WinHandle {
 public:
  WinHandle() = default;
  explicit WinHandle(HANDLE h) : m_h(h) {}
  WinHandle(const WinHandle&) = delete;
  WinHandle& operator=(const WinHandle&) = delete;
  WinHandle(WinHandle&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
  WinHandle& operator=(WinHandle&& other) noexcept {
    // Without this test a self-move would close the handle in Reset and then read back null,
    // losing it.
    if (this != &other) {
      Reset();
      m_h = std::exchange(other.m_h, nullptr);
    }
    return *this;
  }
  ~WinHandle() { Reset(); }

  void Reset(HANDLE h = nullptr) {
    HANDLE old = std::exchange(m_h, h);
    if (old != nullptr && old != INVALID_HANDLE_VALUE) CloseHandle(old);
  }
  HANDLE Get() const { return m_h; }
  bool Valid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_h = nullptr;
};

}  // namespace belumira
