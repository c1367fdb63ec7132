#pragma once
// Shared helpers of the layer tests: a fake device for the frames under test,
// and waiting for what the loader threads do.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "fakes/fake_global_memory.h"
#include "fakes/fake_graphics_device.h"
#include "fakes/fake_layer_platform.h"
#include "layers/image_frame.h"

namespace belumira {

namespace layertest {

// Polls `done` until it holds or ten seconds have gone (a hung loader).
template <typename Done>
bool Eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The top-left pixel of a fake texture (0xAARRGGBB), 0 for none: tells the
// one-colour test pictures apart.
inline std::uint32_t FirstPixel(gfx::Texture* texture) {
  if (texture == nullptr) return 0;
  const auto& pixels = static_cast<fakes::FakeTexture*>(texture)->Image()->pixels;
  if (pixels.size() < 4) return 0;
  return static_cast<std::uint32_t>(pixels[0]) | pixels[1] << 8 | pixels[2] << 16 |
         static_cast<std::uint32_t>(pixels[3]) << 24;
}

// Every pixel of a fake texture is `argb` (0xAARRGGBB).
inline bool AllPixels(gfx::Texture* texture, std::uint32_t argb) {
  if (texture == nullptr) return false;
  const auto& image = *static_cast<fakes::FakeTexture*>(texture)->Image();
  const std::size_t count = std::size_t{image.desc.width} * image.desc.height;
  if (count == 0 || image.pixels.size() != count * 4) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &image.pixels[i * 4];
    const std::uint32_t v =
        static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    if (v != argb) return false;
  }
  return true;
}

class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_owned = std::make_unique<fakes::FakeGraphicsDevice>();
    m_device = m_owned.get();
  }
  void TearDown() override {
    m_device = nullptr;
    m_owned.reset();
  }
  fakes::FakeGraphicsDevice& Device() { return *m_device; }
  fakes::FakeGpu& Gpu() { return *m_device->gpu; }
  // Picture textures made so far.
  int TexturesMade() { return Gpu().callCounts["CreateTexture"]; }

 private:
  std::unique_ptr<fakes::FakeGraphicsDevice> m_owned;
  fakes::FakeGraphicsDevice* m_device = nullptr;
};

// An image layer on the fake device, over fake files, decoder and picture
// memory; at its end every picture block has come back to its allocator,
// exactly once.
class ImageFrameFixture : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    m_frame = std::make_unique<ImageFrame>(m_fakes.Platform());
    m_frame->CreateDeviceObjects(Device());
  }
  void TearDown() override {
    m_fakes.decoder->Release();
    m_frame.reset();
    EXPECT_EQ(m_memory.Live(), 0u) << "every picture block came back";
    EXPECT_EQ(m_memory.foreignFrees, 0);
    DeviceFixture::TearDown();
  }

  fakes::FakeLayerPlatform m_fakes;
  fakes::FakeGlobalMemory m_memory;
  std::unique_ptr<ImageFrame> m_frame;
};

}  // namespace layertest

}  // namespace belumira
