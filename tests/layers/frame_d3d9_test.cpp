// The image layer on a real Direct3D 9 device (under Wine: wined3d over
// Mesa), with real files, GDI+ decoding and D3DX; only the message box is a
// recording fake so nothing blocks.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/com_ptr.h"
#include "fakes/fake_global_memory.h"
#include "fakes/fake_layer_platform.h"
#include "graphics/graphics_device_d3d9.h"
#include "layers/image_frame.h"
#include "layers/layer_platform_win32.h"
#include "layers_test_support.h"
#include "support/hidden_d3d9_device.h"

using namespace belumira;

namespace {

using layertest::Eventually;

constexpr UINT kTargetW = 320, kTargetH = 240;

// Members are destroyed in reverse order: the frame goes before the memory its blocks came from
// and before the device its textures belong to. TearDown releases them in the same order by hand,
// so that it can check the memory in between.
class D3D9FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.Create(kTargetW, kTargetH));
    m_graphics = gfx::WrapHostDevice(reinterpret_cast<HostDevice*>(m_device.Get()));
    // A Direct3D 9 device created without the multithreaded flag may be used from one thread only,
    // so the layer has to make its textures on the drawing thread here.
    ASSERT_FALSE(m_graphics->IsMultithreaded());

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_folder = std::wstring(temp) + L"belumira_layers_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(m_folder.c_str(), nullptr);

    LayerPlatform platform{MakeWin32PictureFiles(), MakeGdiplusPictureDecoder(), m_box, {}};
    m_frame = std::make_unique<ImageFrame>(platform);
    m_frame->CreateDeviceObjects(*m_graphics);
  }

  void TearDown() override {
    // The frame keeps the block of the picture it shows, so the count below can reach zero only
    // once the frame is gone.
    m_frame.reset();
    EXPECT_EQ(m_memory.Live(), 0u);
    m_graphics.reset();
    m_device.Release();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((m_folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        // The search also returns "." and "..", on which DeleteFileW just fails; the real files
        // must go, as RemoveDirectoryW takes only an empty folder.
        DeleteFileW((m_folder + L"\\" + data.cFileName).c_str());
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(m_folder.c_str());
  }

  // A picture file of one colour (0xAARRGGBB), written by D3DX.
  std::wstring WritePicture(const wchar_t* name, UINT w, UINT h, D3DCOLOR colour, D3DXIMAGE_FILEFORMAT format) {
    ComPtr<IDirect3DSurface9> surface;
    EXPECT_EQ(m_device->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &surface, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // Pitch is in bytes and may exceed w * 4, so row y starts y * Pitch / 4 colours in, not y * w.
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = colour;
    surface->UnlockRect();
    const std::wstring path = m_folder + L"\\" + name;
    EXPECT_EQ(D3DXSaveSurfaceToFileW(path.c_str(), format, surface.Get(), nullptr, nullptr), D3D_OK);
    return path;
  }

  std::vector<std::uint8_t> ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // The block belongs to the frame once passed to ShowPicture. A width and height of 0 leave the
  // picture its own size.
  PictureBlock* Block(const std::vector<std::uint8_t>& bytes, std::uint32_t w = 0, std::uint32_t h = 0) {
    PictureBlock* block = NewPictureBlock(m_memory);
    block->width = w;
    block->height = h;
    block->size = static_cast<std::uint32_t>(bytes.size());
    block->data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block->data, bytes.data(), bytes.size());
    return block;
  }

  // One host frame: clear to black, the layer, then the target's pixels.
  std::vector<D3DCOLOR> DrawFrame(float seconds) {
    return m_device.DrawAndRead([&] { m_frame->Render(seconds); });
  }
  static D3DCOLOR At(const std::vector<D3DCOLOR>& p, UINT x, UINT y) { return p[y * kTargetW + x]; }
  // Close enough to `want`, channel by channel.
  static bool Near(D3DCOLOR got, D3DCOLOR want) { return testsupport::NearColour(got, want, 8); }
  // Draws frames until the pixel at (x, y) has `colour`.
  bool DrawUntil(UINT x, UINT y, D3DCOLOR colour, float seconds = 0.016f) {
    // Decoding runs beside the drawing and the texture is filled over several frames, so each try
    // must draw a new frame for the picture to get any further.
    return Eventually([&] { return Near(At(DrawFrame(seconds), x, y), colour); });
  }

  testsupport::HiddenD3D9Device m_device;
  std::unique_ptr<gfx::GraphicsDevice> m_graphics;
  std::wstring m_folder;
  std::shared_ptr<fakes::FakeErrorBox> m_box = std::make_shared<fakes::FakeErrorBox>();
  fakes::FakeGlobalMemory m_memory;
  std::unique_ptr<ImageFrame> m_frame;
};

TEST_F(D3D9FrameTest, PictureFileAppearsAtItsPlacementKeepingAspect) {
  const std::wstring path = WritePicture(L"red.png", 64, 32, 0xFFFF0000, D3DXIFF_PNG);
  m_frame->Aspect = 1;  // 64 x 32 on 320 x 240: 320 x 160 from y = 40
  // wchar_t has 16 bits on Windows, like char16_t, so the path is passed on unconverted.
  m_frame->SetPicturePath(reinterpret_cast<const char16_t*>(path.c_str()));
  ASSERT_TRUE(DrawUntil(160, 120, 0xFF0000));
  const auto pixels = DrawFrame(0.016f);
  // The picture covers rows 40 to 199: (5, 45) is just inside its top-left corner, while rows 20
  // and 220 lie in the bars that stay black.
  EXPECT_TRUE(Near(At(pixels, 5, 45), 0xFF0000));
  EXPECT_TRUE(Near(At(pixels, 160, 20), 0x000000));
  EXPECT_TRUE(Near(At(pixels, 160, 220), 0x000000));
}

TEST_F(D3D9FrameTest, PipePictureReplacesAndBrokenOneKeepsIt) {
  const auto blue = ReadBytes(WritePicture(L"blue.bmp", 16, 16, 0xFF0000FF, D3DXIFF_BMP));
  m_frame->Width = 0.5f;  // left half of the output
  m_frame->ShowPicture(Block(blue), m_memory);
  // Half of 320 is 160, so x = 80 is the middle of the drawn area and x = 240 lies outside it.
  ASSERT_TRUE(DrawUntil(80, 120, 0x0000FF));
  EXPECT_TRUE(Near(At(DrawFrame(0.016f), 240, 120), 0x000000));

  // This has the BMP signature but ends within the file header, so no decoder can read it. One
  // frame hands it over; the box must then come without another frame being drawn.
  m_frame->ShowPicture(Block({'B', 'M', 0, 1, 2, 3}), m_memory);
  DrawFrame(0.016f);
  m_box->WaitShown(1);
  EXPECT_EQ(m_box->Boxes()[0].title, "D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed");
  EXPECT_TRUE(Near(At(DrawFrame(0.016f), 80, 120), 0x0000FF));
}

TEST_F(D3D9FrameTest, ColorKeyMakesTheKeyColourTransparent) {
  const std::wstring path = WritePicture(L"green.bmp", 8, 8, 0xFF00FF00, D3DXIFF_BMP);
  m_frame->SetPicturePath(reinterpret_cast<const char16_t*>(path.c_str()));
  // Green has to show first: without this wait, the black expected below could also mean that
  // nothing was loaded yet.
  ASSERT_TRUE(DrawUntil(160, 120, 0x00FF00));
  // Green reads the same in both byte orders, since its red and blue are both 0. Keyed out, it
  // lets the black of the cleared target through.
  m_frame->SetColorKey(0xFF00FF00);  // 0xAABBGGRR: green
  m_frame->SetColorKeyEnabled(1);
  ASSERT_TRUE(DrawUntil(160, 120, 0x000000));
}

TEST_F(D3D9FrameTest, FormatsOnlyD3dxReadsAreMadeOnTheDrawingThread) {
  // GDI+ has no DDS decoder, so this picture can only appear by way of D3DX.
  const std::wstring path = WritePicture(L"yellow.dds", 16, 16, 0xFFFFFF00, D3DXIFF_DDS);
  m_frame->SetPicturePath(reinterpret_cast<const char16_t*>(path.c_str()));
  ASSERT_TRUE(DrawUntil(160, 120, 0xFFFF00));
}

TEST_F(D3D9FrameTest, FolderOfPicturesRotates) {
  WritePicture(L"a.png", 8, 8, 0xFFFF0000, D3DXIFF_PNG);
  WritePicture(L"b.bmp", 8, 8, 0xFF00FF00, D3DXIFF_BMP);
  WritePicture(L"c.jpg", 8, 8, 0xFF0000FF, D3DXIFF_JPG);
  WritePicture(L"d.txt", 8, 8, 0xFFFFFFFF, D3DXIFF_BMP);  // not listed
  m_frame->ImageMode = 0;
  m_frame->Rotator().period = 1.0f;
  m_frame->Rotator().SetFolder(reinterpret_cast<const char16_t*>(m_folder.c_str()));
  // Holds the nominal colours, not the pixels read: JPEG may shift the blue slightly, and its
  // shades must not count as more pictures. Frames drawn before the first picture is ready are
  // black and add nothing.
  std::set<D3DCOLOR> seen;
  ASSERT_TRUE(Eventually([&] {
    // Keep the queue full so each one-second frame changes the picture.
    if (m_frame->Rotator().QueueLength() < 3) return false;
    const D3DCOLOR c = At(DrawFrame(1.0f), 160, 120);
    // d.txt holds a readable white bitmap, so white on the target would mean that files are picked
    // by content and not by extension.
    EXPECT_FALSE(Near(c, 0xFFFFFF));
    if (Near(c, 0xFF0000)) seen.insert(0xFF0000);
    if (Near(c, 0x00FF00)) seen.insert(0x00FF00);
    if (Near(c, 0x0000FF)) seen.insert(0x0000FF);
    return seen.size() == 3;
  }));
}

}  // namespace
