#pragma once
// A ticker on the recording fake device, with its device objects made and a
// first frame run so the font exists.
#include <memory>
#include <string>

#include "fakes/fake_graphics_device.h"
#include "ticker/ticker.h"

namespace belumira {

namespace tickertest {

inline std::u16string Repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

struct TickerRig {
  fakes::FakeGraphicsDevice device;
  std::shared_ptr<fakes::FakeGpu> gpu = device.gpu;
  std::unique_ptr<gfx::Sprite> textSprite;
  std::int32_t dpi = 96;
  Ticker ticker{[this] { return dpi; }};

  explicit TickerRig(std::uint32_t width = 800, std::uint32_t height = 600, bool start = true) {
    device.viewport = gfx::Viewport{0, 0, width, height, 0.0f, 1.0f};
    if (start) Start();
  }
  ~TickerRig() { ticker.ReleaseDeviceObjects(); }

  void Start() {
    textSprite = device.CreateSprite();
    ticker.CreateDeviceObjects(device, textSprite.get());
    ticker.RenderTicker(0.0f);  // makes the font
  }

  // The two box textures take turns: the one the last pass drew into (the
  // last cleared), or before any pass the one made last.
  int BoxTextureId() const {
    const int last = ImageMadeBy("D3DXCreateTexture"), other = OtherBoxTextureId();
    for (auto it = gpu->clears.rbegin(); it != gpu->clears.rend(); ++it)
      if (it->target == last || it->target == other) return it->target;
    return last;
  }
  int OtherBoxTextureId() const {
    int seen = 0;
    for (auto it = gpu->images.rbegin(); it != gpu->images.rend(); ++it)
      if ((*it)->createdBy == "D3DXCreateTexture" && ++seen == 2) return (*it)->id;
    return -1;
  }
  int DummyTextureId() const { return ImageMadeBy("CreateTexture"); }
  int ImageMadeBy(const std::string& by) const {
    for (auto it = gpu->images.rbegin(); it != gpu->images.rend(); ++it)
      if ((*it)->createdBy == by) return (*it)->id;
    return -1;
  }
  int BackBufferId() const { return gpu->backBuffer ? gpu->backBuffer->id : -1; }
  bool TargetIsHosts() const { return gpu->renderTarget == gpu->backBuffer; }

  // Offers the text each frame until the ticker takes it; false if it never did.
  bool SendWhenFree(const std::u16string& text, float frameSeconds, int maxFrames = 100000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (ticker.AddMessage(text.c_str())) return true;
      ticker.RenderTicker(frameSeconds);
    }
    return false;
  }
};

}  // namespace tickertest

}  // namespace belumira
