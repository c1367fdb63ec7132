// The ticker on a real Direct3D 9 device (under Wine: wined3d over Mesa):
// text and band drawn through the D3D9 backend, read back from the back
// buffer.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/graphics_device_d3d9.h"
#include "graphics/screen.h"
#include "base/com_ptr.h"
#include "base/plugin_error.h"
#include "support/hidden_d3d9_device.h"
#include "ticker/ticker.h"

using namespace belumira;

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

class RealDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.Create(kWidth, kHeight, D3DSWAPEFFECT_COPY));
    m_gfx = gfx::WrapHostDevice(reinterpret_cast<HostDevice*>(m_device.Get()));
    m_textSprite = m_gfx->CreateSprite();
    ASSERT_NE(m_textSprite, nullptr);
  }
  void TearDown() override {
    m_textSprite.reset();
    m_gfx.reset();
    m_device.Release();
  }

  // One frame: black back buffer, then the ticker over it.
  void Frame(Ticker& ticker, float seconds) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ticker.RenderTicker(seconds);
    m_device->EndScene();
  }

  // The back buffer as 0xAARRGGBB values.
  std::vector<std::uint32_t> ReadBack() { return m_device.ReadRenderTarget(); }

  static int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
  static int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
  static int Blue(std::uint32_t p) { return p & 0xFF; }

  testsupport::HiddenD3D9Device m_device;
  std::unique_ptr<gfx::GraphicsDevice> m_gfx;
  std::unique_ptr<gfx::Sprite> m_textSprite;
};

TEST_F(RealDevice, TextIsDrawnIntoTheBoxAndScrollsLeft) {
  Ticker ticker(QueryScreenPixelsPerInchY);
  ticker.CreateDeviceObjects(*m_gfx, m_textSprite.get());
  ticker.SetSpeed(100.0f);
  Frame(ticker, 0.0f);  // makes the font
  ASSERT_TRUE(ticker.HasFont());
  ASSERT_TRUE(ticker.AddMessage(u"\u2588\u2588\u2588"));  // three full blocks
  const TickerItem item = ticker.Items().front();
  EXPECT_GT(item.width, 30);
  EXPECT_GT(item.height, 20);
  Frame(ticker, 1.0f);  // 100 px in from the right edge
  const auto pixels = ReadBack();
  // Count solid red pixels left and right of x = 220.
  int inside = 0, before = 0;
  for (UINT y = 0; y < kHeight; ++y)
    for (UINT x = 0; x < kWidth; ++x) {
      const std::uint32_t p = pixels[y * kWidth + x];
      if (Red(p) > 200 && Green(p) < 60 && Blue(p) < 60) ++(x >= 219 ? inside : before);
    }
  EXPECT_GT(inside, 200) << "the blocks are drawn from x = 220 on (a pixel of slack for rasterising)";
  EXPECT_EQ(before, 0) << "nothing left of the message";
  // The host's target is bound again after the frame.
  ComPtr<IDirect3DSurface9> target;
  ASSERT_EQ(m_device->GetRenderTarget(0, &target), D3D_OK);
  D3DSURFACE_DESC desc{};
  target->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8) << "the back buffer, not the A8R8G8B8 box texture";
  ticker.ReleaseDeviceObjects();
}

TEST_F(RealDevice, OpaqueBandCoversTheMiddleHalfOnly) {
  Ticker ticker(QueryScreenPixelsPerInchY);
  ticker.CreateDeviceObjects(*m_gfx, m_textSprite.get());
  ticker.SetBoxColor(0xFFFF0000);  // opaque blue (0xAABBGGRR)
  ticker.Padding = 0.5f;
  Frame(ticker, 0.0f);
  const auto pixels = ReadBack();
  auto at = [&](UINT x, UINT y) { return pixels[y * kWidth + x]; };
  // Band rows 60..179 of 240.
  for (UINT x : {5u, 160u, 314u}) {
    EXPECT_EQ(Blue(at(x, 120)), 255) << x;
    EXPECT_EQ(Red(at(x, 120)), 0) << x;
    EXPECT_EQ(Blue(at(x, 62)), 255) << x;
    EXPECT_EQ(Blue(at(x, 177)), 255) << x;
    EXPECT_EQ(Blue(at(x, 57)), 0) << x;
    EXPECT_EQ(Blue(at(x, 182)), 0) << x;
  }
  ticker.ReleaseDeviceObjects();
}

TEST_F(RealDevice, HalfTransparentBandIsDimmerThanTheOpaqueOne) {
  Ticker ticker(QueryScreenPixelsPerInchY);
  ticker.CreateDeviceObjects(*m_gfx, m_textSprite.get());
  ticker.SetBoxColor(0x80FF0000);  // blue, alpha byte 128
  ticker.Padding = 0.5f;
  Frame(ticker, 0.0f);
  const auto pixels = ReadBack();
  const std::uint32_t centre = pixels[120 * kWidth + 160];
  EXPECT_GT(Blue(centre), 0);
  EXPECT_LT(Blue(centre), 128) << "modulated by its own colour, then blended";
  EXPECT_EQ(Red(centre), 0);
  ticker.ReleaseDeviceObjects();
}

TEST_F(RealDevice, MissingBoxPictureRaisesAndLeavesTheBackBufferBound) {
  Ticker ticker(QueryScreenPixelsPerInchY);
  ticker.CreateDeviceObjects(*m_gfx, m_textSprite.get());
  ticker.SetBoxImage(u"Z:\\no\\such\\picture.png");
  m_device->BeginScene();
  EXPECT_THROW(ticker.RenderTicker(0.0f), PluginError);
  m_device->EndScene();
  ComPtr<IDirect3DSurface9> target;
  ASSERT_EQ(m_device->GetRenderTarget(0, &target), D3D_OK);
  D3DSURFACE_DESC desc{};
  target->GetDesc(&desc);
  EXPECT_EQ(desc.Width, kWidth);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  ticker.ReleaseDeviceObjects();
}

}  // namespace
