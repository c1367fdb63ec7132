// Each layer's answer to the frame loop's question whether its frame would
// draw or change anything (Frame::Idle), against what its Render does.
#include <gtest/gtest.h>

#include <memory>

#include "fakes/fake_capture_source.h"
#include "fakes/fake_layer_platform.h"
#include "fakes/fake_window_copy.h"
#include "layers/capture_frame.h"
#include "layers/dc_frame.h"
#include "layers/image_frame.h"
#include "layers_test_support.h"
#include "live_frame_support.h"

using namespace belumira;

namespace {

constexpr std::uint32_t kWindow = 0x00010203u;

class LayerIdle : public testing::Test, public livetest::DeviceFixture {
 protected:
  // A frame of the layer: true when it touched the device.
  bool Render(Frame& frame) {
    Gpu().calls.clear();
    Gpu().spriteDraws.clear();
    frame.Render(0.016f);
    frame.PreloadFilled();
    return !Gpu().calls.empty();
  }
};

TEST_F(LayerIdle, TheMovieLayerIsIdleOnlyDetachedWithItsTexturesMade) {
  DCFrame movie;
  movie.SetWindowCopy([] {
    auto copy = std::make_unique<fakes::FakeWindowCopy>();
    copy->AddWindow(kWindow, 800, 600, 0x00336699u);
    return std::unique_ptr<WindowCopy>(std::move(copy));
  });
  movie.CreateDeviceObjects(Device());
  EXPECT_FALSE(movie.Idle()) << "its textures are made at the first frame";
  EXPECT_TRUE(Render(movie));
  EXPECT_TRUE(movie.Idle());
  EXPECT_FALSE(Render(movie));
  ASSERT_TRUE(movie.AttachWindow(kWindow));
  EXPECT_FALSE(movie.Idle());
  movie.DetachWindow();
  EXPECT_TRUE(movie.Idle());
  // A key switched while detached asks for a reload that only an attach
  // serves: nothing to do until then.
  movie.SetColorKeyEnabled(1);
  EXPECT_TRUE(movie.Idle());
  EXPECT_FALSE(Render(movie));
  movie.ReleaseDeviceObjects();
}

TEST_F(LayerIdle, TheCameraLayerIsIdleUnlessItsCaptureRunsOrIsPaused) {
  struct Case {
    std::int32_t device;
    std::int32_t state;  // -1: no capture
    bool idle;
  };
  const Case cases[] = {{-1, -1, true}, {0, -1, true}, {0, 3, true}, {0, 2, true},
                        {0, 0, false},  {0, 1, false}, {-1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "device " << c.device << ", state " << c.state);
    CaptureFrame camera;
    camera.CreateDeviceObjects(Device());
    camera.DeviceIndex = c.device;
    if (c.state >= 0) camera.SetCapture(std::make_unique<fakes::FakeCaptureSource>(c.state));
    const CaptureFormat format = livetest::Format(16, 8);
    camera.OnFormat(0, static_cast<std::uint32_t>(CapturePictureBytes(format)), &format);
    EXPECT_EQ(camera.Idle(), c.idle);
    EXPECT_EQ(Render(camera), !c.idle);  // a running capture makes its texture
    camera.ReleaseDeviceObjects();
  }
}

class ImageLayerIdle : public LayerIdle {
 protected:
  ImageLayerIdle() { image.CreateDeviceObjects(Device()); }
  ~ImageLayerIdle() override {
    platform.decoder->Release();
    image.ReleaseDeviceObjects();
  }
  fakes::FakeLayerPlatform platform;
  ImageFrame image{platform.Platform()};
};

TEST_F(ImageLayerIdle, AFileIsWorkUntilItIsShownAndThenEveryFrameDrawsIt) {
  platform.files->AddFile(u"C:\\one.bmp", fakes::EncodePicture(4, 4, 0xFF112233u));
  Render(image);  // the tint's alpha taken from Alpha
  EXPECT_TRUE(image.Idle());
  image.SetPicturePath(u"C:\\one.bmp");
  EXPECT_FALSE(image.Idle());
  ASSERT_TRUE(layertest::Eventually([&] {
    EXPECT_FALSE(image.Idle());
    Render(image);
    return !Gpu().spriteDraws.empty();
  }));
  EXPECT_FALSE(image.Idle());  // shown: drawn every frame
  image.SetPicturePath(u"");
  Render(image);
  EXPECT_TRUE(image.Idle());
}

// A load given up while it decodes (the path cleared) still has its late
// result taken, and so freed, by the next frame, not whenever something
// else wakes the frames.
TEST_F(ImageLayerIdle, ALateResultOfADroppedLoadIsTakenAtTheNextFrame) {
  platform.files->AddFile(u"C:\\one.bmp", fakes::EncodePicture(4, 4, 0xFF112233u));
  platform.decoder->Hold();
  image.SetPicturePath(u"C:\\one.bmp");
  Render(image);
  platform.decoder->WaitEntered(1);
  image.SetPicturePath(u"");
  Render(image);
  EXPECT_TRUE(image.Idle());
  platform.decoder->Release();
  ASSERT_TRUE(layertest::Eventually([&] { return !image.Idle(); }));
  Render(image);
  EXPECT_TRUE(Gpu().spriteDraws.empty()) << "the dropped picture is not shown";
  EXPECT_TRUE(image.Idle());
}

TEST_F(ImageLayerIdle, AFolderAndAnOpacityChangeAreWork) {
  Render(image);
  ASSERT_TRUE(image.Idle());
  image.Alpha = 0.25f;  // the tint carries it into a saved template
  EXPECT_FALSE(image.Idle());
  Render(image);
  EXPECT_EQ(image.Tint().a, 0.25f);
  EXPECT_TRUE(image.Idle());
  image.ImageMode = 0;  // a folder times its period every frame
  EXPECT_FALSE(image.Idle());
}

// Folder pictures queued while another mode shows are still made into
// textures a band a frame, ready for the folder's return.
TEST_F(ImageLayerIdle, FolderPicturesQueuedInAnotherModeAreStillPrepared) {
  platform.files->Add(u"C:\\folder", u"red.bmp", fakes::EncodePicture(4, 4, 0xFFFF0000u));
  Render(image);
  image.Rotator().SetFolder(u"C:\\folder");  // the file mode stays
  ASSERT_TRUE(layertest::Eventually([&] { return image.Rotator().QueueLength() > 0; }));
  EXPECT_FALSE(image.Idle());
  ASSERT_TRUE(layertest::Eventually([&] {
    Render(image);
    return image.Idle();
  }));
  image.Rotator().SetFolder(u"");  // the texture made goes, freed by the next frame
  EXPECT_FALSE(image.Idle());
  Render(image);
  EXPECT_TRUE(image.Idle());
}

}  // namespace
