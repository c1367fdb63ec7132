// The movie layer for real: a test window with a known pattern, GDI and GDI+,
// a real Direct3D 9 device on a hidden window. The layer's texture and the
// render target it draws into are read back.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "base/com_ptr.h"
#include "graphics/graphics_device_d3d9.h"
#include "layers/dc_frame.h"
#include "layers/window_copy.h"
#include "pattern_window_win32.h"
#include "support/hidden_d3d9_device.h"

using namespace belumira;

namespace {

using namespace patternwin;

constexpr int kTargetWidth = 320;
constexpr int kTargetHeight = 240;
constexpr D3DCOLOR kClearColor = D3DCOLOR_XRGB(255, 0, 255);

class MovieLayerOnWine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.Create(kTargetWidth, kTargetHeight));
    m_graphics = gfx::WrapHostDevice(reinterpret_cast<HostDevice*>(m_device.Get()));
    ASSERT_TRUE(m_graphics);
    m_frame = std::make_unique<DCFrame>();
    m_frame->SetWindowCopy(&MakeWin32WindowCopy);
    m_frame->CreateDeviceObjects(*m_graphics);
    m_frame->Render(0.0f);  // makes the window texture
    ASSERT_NE(m_frame->CurrentTexture(), nullptr);
  }

  void TearDown() override {
    if (m_frame) m_frame->ReleaseDeviceObjects();
    m_frame.reset();
    m_graphics.reset();
    for (HWND w : m_windows) DestroyWindow(w);
    m_device.Release();
    PumpMessages();
  }

  HWND Pattern(int w, int h) {
    HWND window = MakePatternWindow(w, h);
    m_windows.push_back(window);
    return window;
  }

  // One frame as the host draws it: clear, the layer, the upload after the
  // layers' draws, end.
  void DrawFrame(float seconds) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColor, 1.0f, 0);
    m_device->BeginScene();
    m_frame->Render(seconds);
    m_frame->UploadForNextFrame();
    m_device->EndScene();
  }
  // A frame that asks for a copy, the copy on the worker, the frame that
  // uploads it and the one that shows it.
  void CopyAndShow() {
    DrawFrame(1.0f / 60.0f);
    m_frame->WaitForCopy();
    DrawFrame(0.0f);
    DrawFrame(0.0f);
  }

  // Texel (x, y) of the layer's texture as 0xAARRGGBB.
  std::uint32_t Texel(int x, int y) {
    gfx::LockedRect locked;
    EXPECT_EQ(m_frame->CurrentTexture()->LockRect(0, locked, nullptr, gfx::lock::kReadOnly), gfx::kOk);
    std::uint32_t value = 0;
    std::memcpy(&value, static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch + x * 4, 4);
    m_frame->CurrentTexture()->UnlockRect(0);
    return value;
  }

  // Pixel (x, y) of the render target as 0x00RRGGBB.
  std::uint32_t TargetPixel(int x, int y) {
    return m_device.ReadRenderTarget()[static_cast<std::size_t>(y) * kTargetWidth + x] & 0x00FFFFFFu;
  }

  testsupport::HiddenD3D9Device m_device;
  std::unique_ptr<gfx::GraphicsDevice> m_graphics;
  std::vector<HWND> m_windows;
  std::unique_ptr<DCFrame> m_frame;
};

struct CopyCase {
  const char* name;
  int clientWidth, clientHeight;
  bool key;
};

class MovieLayerCopy : public MovieLayerOnWine, public testing::WithParamInterface<CopyCase> {};

TEST_P(MovieLayerCopy, ShowsThePatternOpaqueOrKeyed) {
  const CopyCase& c = GetParam();
  if (c.key) {
    m_frame->SetColorKey(0xFF00FF00u);  // 0xAABBGGRR: opaque pure green
    m_frame->SetColorKeyEnabled(1);
  }
  HWND window = Pattern(c.clientWidth, c.clientHeight);
  ASSERT_TRUE(m_frame->AttachWindow(Handle(window)));
  CopyAndShow();

  // Quadrant centres, away from the scaled edges.
  const int xs[4] = {kTargetWidth / 4, 3 * kTargetWidth / 4, kTargetWidth / 4, 3 * kTargetWidth / 4};
  const int ys[4] = {kTargetHeight / 4, kTargetHeight / 4, 3 * kTargetHeight / 4, 3 * kTargetHeight / 4};
  for (int i = 0; i < 4; ++i) {
    const bool keyed = c.key && i == 1;
    const std::uint32_t texel = Texel(xs[i], ys[i]);
    EXPECT_TRUE(Near(texel & 0x00FFFFFFu, Rgb(kQuadrants[i]), 2)) << "quadrant " << i << std::hex << " texel " << texel;
    EXPECT_EQ(texel >> 24, keyed ? 0u : 255u) << "quadrant " << i;
    const std::uint32_t shown = TargetPixel(xs[i], ys[i]);
    const std::uint32_t expect = keyed ? (kClearColor & 0x00FFFFFFu) : Rgb(kQuadrants[i]);
    EXPECT_TRUE(Near(shown, expect, 2)) << "quadrant " << i << std::hex << " on target " << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MovieLayerCopy,
                         testing::Values(CopyCase{"outputSize", kTargetWidth, kTargetHeight, false},
                                         CopyCase{"halfSizeScaled", kTargetWidth / 2, kTargetHeight / 2, false},
                                         CopyCase{"outputSizeKeyed", kTargetWidth, kTargetHeight, true},
                                         CopyCase{"halfSizeKeyed", kTargetWidth / 2, kTargetHeight / 2, true}),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST_F(MovieLayerOnWine, BadHandlesAreRefusedAndTheAttachedWindowStays) {
  HWND window = Pattern(kTargetWidth, kTargetHeight);
  ASSERT_TRUE(m_frame->AttachWindow(Handle(window)));
  HWND closed = MakePatternWindow(64, 64);
  DestroyWindow(closed);
  PumpMessages();
  EXPECT_FALSE(m_frame->AttachWindow(Handle(closed)));
  EXPECT_FALSE(m_frame->AttachWindow(0x12345678u));
  EXPECT_FALSE(m_frame->AttachWindow(0));
  EXPECT_TRUE(m_frame->Capturing());
  CopyAndShow();
  EXPECT_TRUE(Near(Texel(kTargetWidth / 4, kTargetHeight / 4), 0xFF000000u | Rgb(kQuadrants[0]), 2));
}

TEST_F(MovieLayerOnWine, AWindowThatGoesAwayIsDroppedWithoutACrash) {
  HWND window = Pattern(kTargetWidth, kTargetHeight);
  ASSERT_TRUE(m_frame->AttachWindow(Handle(window)));
  CopyAndShow();
  DestroyWindow(window);
  m_windows.clear();
  PumpMessages();
  CopyAndShow();
  EXPECT_FALSE(m_frame->Capturing());
  // Detached: the layer draws nothing, the target keeps the host's picture.
  EXPECT_EQ(TargetPixel(kTargetWidth / 4, kTargetHeight / 4), kClearColor & 0x00FFFFFFu);
}

}  // namespace
