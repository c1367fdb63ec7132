// The ticker on a real Direct3D 9 device (under Wine: wined3d over Mesa):
// text and band drawn through the D3D9 backend, read back from the back
// buffer.
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "base/plugin_error.h"
#include "graphics/graphics_device_d3d9.h"
#include "graphics/screen.h"
#include "support/hidden_d3d9_device.h"
#include "ticker/ticker.h"

using namespace belumira;

namespace {

// The positions expected below follow from this size: a message enters at x = 320, and a
// half-height band covers 120 of the 240 rows.
constexpr UINT kWidth = 320, kHeight = 240;

// Gives each test its own hidden Direct3D 9 device, the graphics wrapper around it and the sprite
// that tickers draw text with. Tickers receive the sprite as a raw pointer, so the fixture has to
// keep it alive until they have released their device objects.
class RealDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, but TearDown still runs, so it has to cope with
    // the wrapper and sprite being null.
    ASSERT_TRUE(m_device.Create(kWidth, kHeight, D3DSWAPEFFECT_COPY));
    m_gfx = gfx::WrapHostDevice(reinterpret_cast<HostDevice*>(m_device.Get()));
    m_textSprite = m_gfx->CreateSprite();
    ASSERT_NE(m_textSprite, nullptr);
  }
  void TearDown() override {
    // Released in reverse order of creation: the sprite came from the wrapper, and the wrapper
    // works on the device.
    m_textSprite.reset();
    m_gfx.reset();
    m_device.Release();
  }

  // One frame: a back buffer of `under`, then the ticker over it.
  void Frame(Ticker& ticker, float seconds, D3DCOLOR under = D3DCOLOR_XRGB(0, 0, 0)) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, under, 1.0f, 0);
    // Inside a helper an ASSERT returns from the helper alone: a failed BeginScene is recorded and
    // skips this frame's drawing, yet the calling test goes on.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    ticker.RenderTicker(seconds);
    m_device->EndScene();
  }

  // The back buffer as 0xAARRGGBB values.
  std::vector<std::uint32_t> ReadBack() { return m_device.ReadRenderTarget(); }

  // These unpack read-back pixels, where red is the high colour byte. Colours handed to the ticker
  // use the opposite order, 0xAABBGGRR.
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
  // Full blocks fill their cells, which gives large areas of solid colour to count instead of
  // thin, smoothed strokes.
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
      // The thresholds accept nearly pure red, so smoothed glyph edges blended with the black
      // background count on neither side.
      if (Red(p) > 200 && Green(p) < 60 && Blue(p) < 60) ++(x >= 219 ? inside : before);
    }
  EXPECT_GT(inside, 200) << "the blocks are drawn from x = 220 on (a pixel of slack for rasterising)";
  EXPECT_EQ(before, 0) << "nothing left of the message";
  // The host's target is bound again after the frame.
  ComPtr<IDirect3DSurface9> target;
  // GetRenderTarget adds a reference to the surface it returns; the ComPtr gives it back.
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
  // Half of 240 rows is 120, centred, which leaves 60 rows free above and below.
  ticker.Padding = 0.5f;
  Frame(ticker, 0.0f);
  const auto pixels = ReadBack();
  auto at = [&](UINT x, UINT y) { return pixels[y * kWidth + x]; };
  // Band rows 60..179 of 240.
  for (UINT x : {5u, 160u, 314u}) {
    EXPECT_EQ(Blue(at(x, 120)), 255) << x;
    EXPECT_EQ(Red(at(x, 120)), 0) << x;
    // The rows tested near each border keep two or three pixels away from it, so filtering at the
    // band's edge cannot decide the result. The columns 5 and 314 show that the band spans the
    // width.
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
  // One blend of full blue over black at alpha 128 would give 255 * 128 / 255 = 128. Staying below
  // that shows that the colour's alpha weighs in more than once.
  EXPECT_LT(Blue(centre), 128) << "modulated by its own colour, then blended";
  EXPECT_EQ(Red(centre), 0);
  ticker.ReleaseDeviceObjects();
}

TEST_F(RealDevice, MissingBoxPictureRaisesAndLeavesTheBackBufferBound) {
  Ticker ticker(QueryScreenPixelsPerInchY);
  ticker.CreateDeviceObjects(*m_gfx, m_textSprite.get());
  ticker.SetBoxImage(u"Z:\\no\\such\\picture.png");
  // The scene is opened by hand because an exception passing through Frame would skip its
  // EndScene. EXPECT_THROW catches it here, so the scene is closed and the device can still be
  // queried.
  m_device->BeginScene();
  // SetBoxImage accepts the path without raising; the error comes from the frame that has to load
  // the picture.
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

// The same scene drawn with the two full-output stages (the look as it is
// defined) and with the fewest passes: every pixel within a few levels.
struct Scene {
  // Printed with each failure, to tell which scene differed.
  const char* name;
  std::uint32_t boxColor;  // 0xAABBGGRR
  // Draw copies these to the ticker's fields of the same names before the first frame.
  float padding, width, height, hpos, vpos, alpha;
  int texts;  // messages on screen
  bool picture;
  float textAlpha;
};

// RealDevice is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class SamePicture : public RealDevice, public ::testing::WithParamInterface<Scene> {
 protected:
  // A 64 x 32 picture, red left half, green right half, as a 24-bit BMP.
  std::wstring WritePicture() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path that ends in a backslash, so the name is appended directly. The
    // process id keeps test runs going on at the same time from sharing a file.
    const std::wstring path = std::wstring(temp) + L"belumira_box_" + std::to_wstring(GetCurrentProcessId()) + L".bmp";
    ComPtr<IDirect3DSurface9> surface;
    // A surface in the scratch pool can be locked and filled by the CPU, whatever the device
    // supports as a texture.
    EXPECT_EQ(m_device->CreateOffscreenPlainSurface(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SCRATCH, &surface, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // Pitch is the length of a row in bytes and may exceed 64 * 4, so rows are stepped by Pitch /
    // 4 pixels and not by the width.
    for (UINT y = 0; y < 32; ++y)
      for (UINT x = 0; x < 64; ++x)
        static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = x < 32 ? 0xFFFF0000 : 0xFF00FF00;
    surface->UnlockRect();
    EXPECT_EQ(D3DXSaveSurfaceToFileW(path.c_str(), D3DXIFF_BMP, surface.Get(), nullptr, nullptr), D3D_OK);
    return path;
  }

  // Frames of the scene (the same times for both passes); the last one read back.
  std::vector<std::uint32_t> Draw(const Scene& s, TextBox::BoxPass pass, const std::wstring& picture) {
    // A new ticker for each call gives both passes the same starting state, so the messages stand
    // at the same places when the pixels are compared.
    Ticker ticker(QueryScreenPixelsPerInchY);
    ticker.SetBoxPass(pass);
    ticker.CreateDeviceObjects(*m_gfx, m_textSprite.get());
    ticker.SetBoxColor(s.boxColor);
    ticker.Padding = s.padding;
    ticker.Width = s.width;
    ticker.Height = s.height;
    ticker.HPos = s.hpos;
    ticker.VPos = s.vpos;
    ticker.Alpha = s.alpha;
    ticker.TextAlpha = s.textAlpha;
    ticker.SetTextColor(0x0000FFFF);  // yellow
    ticker.SetSpeed(120.0f);
    // On Windows wchar_t is a 16-bit UTF-16 unit like char16_t, which is what lets the path be
    // passed on as it is.
    if (s.picture) ticker.SetBoxImage(reinterpret_cast<const char16_t*>(picture.c_str()));
    const D3DCOLOR under = D3DCOLOR_XRGB(0x40, 0x80, 0xC0);
    Frame(ticker, 0.0f, under);  // makes the font
    for (int i = 0; i < s.texts; ++i) {
      int waited = 0;
      // A message is refused while the one before still blocks the entry, so frames are run until
      // there is room, with at most 100 of them per message.
      while (!ticker.AddMessage(i == 0 ? u"Belumira \u2588 ticker" : u"Wg|") && waited++ < 100)
        Frame(ticker, 0.1f, under);
      // At 120 px/s each frame moves the text 12 px. Eight of them and the 0.05 s frame at the end
      // bring the last message 96 + 6 = 102 px in, so there is text to compare.
      for (int f = 0; f < 8; ++f) Frame(ticker, 0.1f, under);
    }
    Frame(ticker, 0.05f, under);
    auto pixels = ReadBack();
    ticker.ReleaseDeviceObjects();
    return pixels;
  }
};

TEST_P(SamePicture, FewestPassesDrawTheSamePixels) {
  const Scene s = GetParam();
  const std::wstring picture = s.picture ? WritePicture() : std::wstring();
  // The full two-stage pass is the reference; the bounded pass is measured against it, and edges
  // are looked up in the reference alone.
  const auto reference = Draw(s, TextBox::BoxPass::Whole, picture);
  const auto bounded = Draw(s, TextBox::BoxPass::Bounded, picture);
  // Deleted once both passes have loaded it and before the ASSERT, which could return early and
  // leave the file behind.
  if (!picture.empty()) DeleteFileW(picture.c_str());
  ASSERT_EQ(reference.size(), bounded.size());
  // The two stages filter twice, so an edge of the box or band may come out
  // a shade softer or harder over one or two pixels; anywhere else the pixels
  // agree.
  auto channelDiff = [](std::uint32_t a, std::uint32_t b) {
    int d = 0;
    // Takes the largest difference among blue, green and red. The top byte is left out, as the
    // X8R8G8B8 back buffer has no meaningful alpha.
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
  };
  // A pixel counts as on an edge if it or one of its eight neighbours differs by more than 24
  // levels from the pixel beside, above or below it in the reference. That reaches two pixels out:
  // for x = 10, a step between columns 11 and 12 is found through dx = 1, ex = 1. Neighbours
  // outside the picture are skipped.
  auto onEdge = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= int(kWidth) || ny >= int(kHeight)) continue;
        for (int ex = -1; ex <= 1; ++ex) {
          const int mx = nx + ex;
          if (mx >= 0 && mx < int(kWidth) && channelDiff(reference[ny * kWidth + nx], reference[ny * kWidth + mx]) > 24)
            return true;
          const int my = ny + ex;
          if (my >= 0 && my < int(kHeight) &&
              channelDiff(reference[ny * kWidth + nx], reference[my * kWidth + nx]) > 24)
            return true;
        }
      }
    return false;
  };
  int off = 0, edge = 0, worst = 0, changed = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const int d = channelDiff(reference[i], bounded[i]);
    // 0x4080C0 is the background that Draw clears to, so this counts the pixels the ticker
    // altered.
    if ((reference[i] & 0xFFFFFF) != 0x4080C0u) ++changed;
    // Up to 3 levels is accepted everywhere as rounding between the two ways of blending.
    if (d <= 3) continue;
    // Pixels are stored row by row: index 650 is column 650 % 320 = 10 of row 650 / 320 = 2.
    const int x = static_cast<int>(i % kWidth), y = static_cast<int>(i / kWidth);
    if (onEdge(x, y)) {
      ++edge;
      continue;
    }
    worst = std::max(worst, d);
    // Details are printed for the first four pixels, while the count goes on for the summary
    // below.
    if (++off <= 4)
      ADD_FAILURE() << s.name << " at " << x << "," << y << std::hex << ": " << reference[i] << " vs " << bounded[i];
  }
  EXPECT_EQ(off, 0) << s.name << ": pixels off an edge more than 3 levels apart (worst " << worst << ")";
  // The limit is 4 * (320 + 240) = 2240 of the 76800 pixels, so a wide difference cannot pass as
  // edge softening.
  EXPECT_LE(edge, 4 * int(kWidth + kHeight)) << s.name << ": more than two pixels along each edge differ";
  // Two untouched backgrounds would agree perfectly, so the reference must also show that
  // something was drawn.
  EXPECT_GT(changed, 100) << s.name << ": the scene draws something";
}

// The scenes cover text, band and picture alone and combined, in full-size and smaller boxes,
// because the work that can be left out depends on what is present. Colours are 0xAABBGGRR:
// 0x00FFFFFF has alpha 0 and shows no band, 0x80FF8000 is blue 255 and green 128 at alpha 128, and
// 0xC080FFFF tints the picture towards yellow by halving its blue.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SamePicture,
    ::testing::Values(
        Scene{"text over the default box", 0x00FFFFFF, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2, false, 1.0f},
        Scene{"half-transparent text, placed box", 0x00FFFFFF, 1.0f, 0.5f, 0.4f, 0.25f, 0.3f, 0.7f, 1, false, 0.6f},
        Scene{"opaque band alone", 0xFFFF0000, 0.5f, 1.0f, 1.0f, 0.0f, 0.1f, 0.6f, 0, false, 1.0f},
        Scene{"half-transparent band alone, placed", 0x80FF8000, 0.4f, 0.5f, 0.5f, 0.2f, 0.2f, 1.0f, 0, false, 1.0f},
        Scene{"band and text", 0xC0FF0000, 0.5f, 0.8f, 0.6f, 0.1f, 0.2f, 0.8f, 2, false, 1.0f},
        Scene{"opaque picture alone, placed", 0xFFFFFFFF, 1.0f, 0.5f, 0.5f, 0.25f, 0.25f, 0.8f, 0, true, 1.0f},
        Scene{"tinted picture and text", 0xC080FFFF, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.9f, 1, true, 1.0f}));

}  // namespace
