/*
 * Builds capture formats and holds a fake device whose recorded images and draws tell a test what
 * a layer did. The fixture is no testing::Test, so a test class inherits it beside one. Its device
 * is made in the constructor, not in SetUp, so a derived fixture's constructor can already use it.
 */
#pragma once
// A fake device for the live layers' tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "fakes/fake_graphics_device.h"
#include "layers/capture_rows.h"

namespace belumira {

namespace livetest {

// A capture format header as the sample grabber reports it.
inline CaptureFormat Format(std::int32_t width, std::int32_t height, std::uint16_t bitCount = 24) {
  CaptureFormat f;
  f.size = 40;
  f.width = width;
  f.height = height;
  f.planes = 1;
  f.bitCount = bitCount;
  return f;
}

class DeviceFixture {
 public:
  DeviceFixture() {
    m_owned = std::make_unique<fakes::FakeGraphicsDevice>();
    m_owned->viewport = gfx::Viewport{0, 0, 800, 600, 0.0f, 1.0f};
    m_device = m_owned.get();
  }
  fakes::FakeGraphicsDevice& Device() { return *m_device; }
  fakes::FakeGpu& Gpu() { return *m_device->gpu; }

  // The newest texture made with CreateTexture.
  std::shared_ptr<fakes::FakeImage> LastTexture() {
    // Searched from the back, skipping images made by other calls; null when there is none.
    for (auto it = Gpu().images.rbegin(); it != Gpu().images.rend(); ++it)
      if ((*it)->createdBy == "CreateTexture") return *it;
    return nullptr;
  }
  int TexturesMade() {
    int n = 0;
    for (const auto& i : Gpu().images) n += i->createdBy == "CreateTexture";
    return n;
  }
  std::size_t Draws() const { return m_device->gpu->spriteDraws.size(); }

  static std::uint8_t Byte(const fakes::FakeImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t b) {
    // Rows are packed without padding: at width 16, x 2, y 1, byte 3 is index 75. Past the end,
    // at() throws.
    return image.pixels.at((static_cast<std::size_t>(y) * image.desc.width + x) * 4 + b);
  }

 private:
  std::unique_ptr<fakes::FakeGraphicsDevice> m_owned;
  fakes::FakeGraphicsDevice* m_device = nullptr;
};

}  // namespace livetest

}  // namespace belumira
