#pragma once
// A real Direct3D 9 device on a window that is never shown, for the Windows
// tests of the backends (under Wine: wined3d over Mesa). Made like a host
// that did not ask for a thread-safe device.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/com_ptr.h"

namespace belumira {

namespace testsupport {

class HiddenD3D9Device {
 public:
  HiddenD3D9Device() = default;
  HiddenD3D9Device(const HiddenD3D9Device&) = delete;
  HiddenD3D9Device& operator=(const HiddenD3D9Device&) = delete;
  ~HiddenD3D9Device() { Release(); }

  ::testing::AssertionResult Create(UINT width, UINT height, D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_DISCARD) {
    m_width = width;
    m_height = height;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BelumiraHiddenDeviceWindow";
    RegisterClassW(&wc);  // fails harmlessly when an earlier test registered it
    m_window = CreateWindowExW(0, wc.lpszClassName, L"device", WS_OVERLAPPEDWINDOW, 0, 0, static_cast<int>(width),
                               static_cast<int>(height), nullptr, nullptr, wc.hInstance, nullptr);
    if (m_window == nullptr) return ::testing::AssertionFailure() << "CreateWindowExW " << GetLastError();
    m_d3d = ComPtr<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_d3d) return ::testing::AssertionFailure() << "Direct3DCreate9";
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = swapEffect;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.hDeviceWindow = m_window;
    const HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &m_device);
    if (FAILED(hr)) return ::testing::AssertionFailure() << "CreateDevice 0x" << std::hex << hr;
    return ::testing::AssertionSuccess();
  }

  void Release() {
    m_device.Reset();
    m_d3d.Reset();
    if (m_window != nullptr) DestroyWindow(m_window);
    m_window = nullptr;
  }

  IDirect3DDevice9* Get() const { return m_device.Get(); }
  IDirect3DDevice9* operator->() const { return m_device.Get(); }
  HWND Window() const { return m_window; }

  // The render target row by row, each pixel as the X8R8G8B8 surface holds
  // it (the top byte is not defined). All zero when it cannot be read.
  std::vector<std::uint32_t> ReadRenderTarget() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(m_width) * m_height);
    ComPtr<IDirect3DSurface9> target, copy;
    if (!Succeeded(m_device->GetRenderTarget(0, &target), "GetRenderTarget") ||
        !Succeeded(m_device->CreateOffscreenPlainSurface(m_width, m_height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                         nullptr),
                   "CreateOffscreenPlainSurface") ||
        !Succeeded(m_device->GetRenderTargetData(target.Get(), copy.Get()), "GetRenderTargetData"))
      return pixels;
    D3DLOCKED_RECT locked{};
    if (!Succeeded(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), "LockRect")) return pixels;
    for (UINT y = 0; y < m_height; ++y)
      std::memcpy(&pixels[static_cast<std::size_t>(y) * m_width],
                  static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch, m_width * 4);
    copy->UnlockRect();
    return pixels;
  }

  // One host frame: clear to black, `draw` inside a scene, then the target's
  // pixels without their undefined top byte.
  template <class Draw>
  std::vector<D3DCOLOR> DrawAndRead(Draw&& draw) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    m_device->BeginScene();
    draw();
    m_device->EndScene();
    std::vector<D3DCOLOR> pixels;
    for (std::uint32_t p : ReadRenderTarget()) pixels.push_back(p & 0xFFFFFF);
    return pixels;
  }

 private:
  static bool Succeeded(HRESULT hr, const char* call) {
    if (SUCCEEDED(hr)) return true;
    ADD_FAILURE() << call << " failed: 0x" << std::hex << hr;
    return false;
  }

  UINT m_width = 0, m_height = 0;
  HWND m_window = nullptr;
  ComPtr<IDirect3D9> m_d3d;
  ComPtr<IDirect3DDevice9> m_device;
};

// Each of the three colour channels within `tolerance` of `want`.
inline bool NearColour(D3DCOLOR got, D3DCOLOR want, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = (got >> shift) & 0xFF, b = (want >> shift) & 0xFF;
    if (a - b > tolerance || b - a > tolerance) return false;
  }
  return true;
}

}  // namespace testsupport

}  // namespace belumira
