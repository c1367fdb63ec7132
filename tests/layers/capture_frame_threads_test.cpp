// The capture callbacks on a streaming thread against the drawing thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "fakes/fake_capture_source.h"
#include "layers/capture_frame.h"
#include "live_frame_support.h"

using namespace belumira;

namespace {

TEST(CameraLayerThreads, EveryDrawnPictureIsOneWholeSample) {
  livetest::DeviceFixture rig;
  CaptureFrame frame;
  frame.CreateDeviceObjects(rig.Device());
  frame.DeviceIndex = 0;
  frame.SetCapture(std::make_unique<fakes::FakeCaptureSource>(0));

  CaptureFormat f;
  f.size = 40;
  f.width = 161;  // a padded stride
  f.height = 40;
  f.planes = 1;
  f.bitCount = 24;
  const std::size_t bytes = CapturePictureBytes(f);
  std::atomic<bool> done{false};

  std::thread streaming([&] {
    frame.OnFormat(0, static_cast<std::uint32_t>(bytes), &f);
    std::vector<std::uint8_t> rows(bytes);
    for (int k = 1; k <= 2000; ++k) {
      std::fill(rows.begin(), rows.end(), static_cast<std::uint8_t>(k));
      frame.OnSample(0, rows.data(), rows.size());
    }
    done = true;
  });

  int pictures = 0;
  for (int frames = 0; (!done.load() || pictures == 0) && frames < 200000; ++frames) {
    frame.Render(0.001f);
    auto texture = rig.LastTexture();
    if (!texture || texture->pixels.empty()) continue;
    const std::uint8_t first = texture->pixels[0];
    if (first == 0) continue;  // the texture before its first picture
    ++pictures;
    for (std::uint32_t y = 0; y < texture->desc.height; ++y)
      for (std::uint32_t x = 0; x < texture->desc.width; ++x)
        for (std::uint32_t b = 0; b < 3; ++b)
          ASSERT_EQ(livetest::DeviceFixture::Byte(*texture, x, y, b), first) << "torn at x " << x << " y " << y;
  }
  streaming.join();
  frame.Render(0.001f);
  EXPECT_GT(pictures, 0);
  EXPECT_EQ(rig.LastTexture()->pixels[0], static_cast<std::uint8_t>(2000 % 256));
}

}  // namespace
