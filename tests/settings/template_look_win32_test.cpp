// A template's look drawn by the plug-in object on a real device under Wine:
// a look saved through MSXML, loaded into another plug-in object, applied
// again after a device rebuild, and drawn: a coloured half-transparent band,
// a folder of pictures in rotation, and the image layer's colour key. With
// BELUMIRA_LOOK_OUT set (the demo), the frames are also written there as PNG.
#include <windows.h>
#include <d3dx9.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "plugin/sms_ticker.h"
#include "settings/template_files.h"
#include "support/hidden_d3d9_device.h"
#include "template_platform_win32.h"

using namespace belumira;

namespace {

constexpr UINT kWidth = 1280, kHeight = 720;
constexpr std::uint32_t kBackground = 0x202020;  // what the "host" clears to

std::u16string WindowsPath(const std::string& unixPath) {
  std::u16string out = u"Z:";
  for (char c : unixPath) out += c == '/' ? u'\\' : static_cast<char16_t>(c);
  return out;
}

using settingstest::TemplatePlatformWin32;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }
bool Near(std::uint32_t pixel, std::uint32_t rgb, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(pixel, shift) - Channel(rgb, shift)) > tolerance) return false;
  return true;
}

class TemplateLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(m_device.Create(kWidth, kHeight));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove(
        std::filesystem::path(reinterpret_cast<const wchar_t*>(m_files->DocumentsFolder().c_str())) /
            "VirtualDJ/Plugins/VideoEffect/Belumira/Demo look.qtp",
        ignored);
    m_device.Release();
    CoUninitialize();
  }

  // One host frame: the host's clear, then the plug-in's layers.
  void DrawHostFrame(SMSTicker& plugin) {
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | kBackground, 1.0f, 0);
    m_device->BeginScene();
    HostVertex quad[4] = {};
    EXPECT_EQ(plugin.DrawFrame(nullptr, quad), kHostOk);
    m_device->EndScene();
  }
  std::uint32_t Pixel(int x, int y) { return m_pixels[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFF; }
  void Snapshot(const char* name) {
    m_pixels = m_device.ReadRenderTarget();
    const char* out = std::getenv("BELUMIRA_LOOK_OUT");
    if (out == nullptr) return;
    IDirect3DSurface9* target = nullptr;
    if (FAILED(m_device->GetRenderTarget(0, &target))) return;
    const std::wstring path = std::filesystem::path(out) / (std::string(name) + ".png");
    D3DXSaveSurfaceToFileW(path.c_str(), D3DXIFF_PNG, target, nullptr, nullptr);
    target->Release();
  }

  testsupport::HiddenD3D9Device m_device;
  std::shared_ptr<belumira::TemplateFiles> m_files = belumira::MakeTemplateFilesWin32();
  std::vector<std::uint32_t> m_pixels;
};

TEST_F(TemplateLook, ABandARotatingFolderAndAColourKeyComeBackFromTheFile) {
  // The look, set up on one plug-in object and saved through MSXML.
  {
    auto* author = new SMSTicker(TemplatePlatformWin32(m_files));
    Ticker& t = author->TickerObject();
    t.SetBoxColor(0xFF0080FF);  // an opaque orange band...
    t.Alpha = 0.5f;             // ...drawn half-transparent
    t.Padding = 0.3f;
    t.VPos = 0.15f;  // over the picture's lower part
    t.SetTextColor(0x00FFFFFF);
    t.SetFont(u"Arial", 28, 1, 0);
    ImageFrame& image = author->ImageFrameObject();
    image.Width = 0.5f;
    image.Height = 0.6f;
    image.HPos = 0.25f;
    image.VPos = 0.05f;
    image.ImageMode = 0;
    image.ImageEnabled = 1;
    image.Rotator().SetFolder(WindowsPath(BELUMIRA_PICTURES_DIR).c_str());
    image.Rotator().period = 1.0f;
    image.SetColorKey(0xFFFFFF00);  // cyan
    image.SetColorKeyEnabled(1, false);
    ASSERT_TRUE(author->Templates().SaveTemplate(u"Demo look"));
    author->ReleasePlugin();
  }

  // Another plug-in object, as after a restart of the host: the look comes
  // from the file, and again after the host rebuilds its device.
  auto* plugin = new SMSTicker(TemplatePlatformWin32(m_files));
  plugin->D3DDevice = reinterpret_cast<HostDevice*>(m_device.Get());
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  ASSERT_EQ(plugin->OnStartEffect(), kHostOk);
  ASSERT_TRUE(plugin->Templates().LoadTemplate(u"Demo look"));
  ASSERT_EQ(plugin->OnDXClose(), kHostOk);
  ASSERT_EQ(plugin->OnDXInit(), kHostOk);
  EXPECT_EQ(plugin->TickerObject().FontSize, 28);

  // The band: orange at half strength over the host's grey, across the whole
  // width, 30% of the height, centred on the box moved down by 15%. The band
  // texture is cleared to the box colour and drawn tinted by it, so each
  // channel counts twice: green 0x80 shows as 0x40 before the blend.
  DrawHostFrame(*plugin);
  Snapshot("template-01-band");
  const std::uint32_t band = Pixel(40, 520);
  EXPECT_TRUE(Near(band, 0x903010, 8)) << std::hex << band;
  EXPECT_TRUE(Near(Pixel(40, 700), kBackground, 4)) << std::hex << Pixel(40, 700);

  // The folder: the pictures take turns every second in the layer's quarter;
  // the cyan of the quadrants picture is keyed out to the host's grey.
  std::set<std::uint32_t> seen;
  bool keyedQuadrants = false;
  int shot = 2;
  for (int frame = 0; frame < 400 && (seen.size() < 3 || !keyedQuadrants); ++frame) {
    DrawHostFrame(*plugin);
    m_pixels = m_device.ReadRenderTarget();
    const std::uint32_t centre = Pixel(800, 300) & 0xF0F0F0;
    const bool isQuadrants =
        Near(Pixel(800, 300), 0xFF00FF, 16) && Near(Pixel(800, 100), 0xFFFFFF, 16);  // above the band
    if (centre != (kBackground & 0xF0F0F0) && seen.insert(centre).second) {
      char name[64];
      std::snprintf(name, sizeof name, "template-%02d-folder-picture", shot++);
      Snapshot(name);
    }
    if (isQuadrants) keyedQuadrants = Near(Pixel(480, 100), kBackground, 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(seen.size(), 2u);
  EXPECT_TRUE(keyedQuadrants);
  plugin->OnStopEffect();
  plugin->OnDXClose();
  plugin->ReleasePlugin();
}

}  // namespace
