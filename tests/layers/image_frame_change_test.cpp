// A picture from the pipe replacing the one shown, as the user sees it: the
// old picture stays until the new one's texture is complete, a newer
// picture arriving meanwhile wins, and neither a device re-creation nor
// the layer switched off in the middle of a fill ever shows a half-filled
// texture or keeps a picture block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "fakes/fake_global_memory.h"
#include "layers/image_frame.h"
#include "layers/picture_texture.h"
#include "layers_test_support.h"

using namespace belumira;

namespace {

using fakes::EncodePicture;
using layertest::AllPixels;
using layertest::Eventually;
using layertest::FirstPixel;

constexpr std::uint32_t kW = 64, kH = 40;
constexpr std::uint32_t kOld = 0xFF102030u, kMiddle = 0xFF405060u, kNew = 0xFF708090u;

class PictureChangeTest : public layertest::ImageFrameFixture {
 protected:
  void Send(std::uint32_t colour) {
    const auto bytes = EncodePicture(kW, kH, colour);
    PictureBlock* block = NewPictureBlock(m_memory);
    block->size = static_cast<std::uint32_t>(bytes.size());
    block->data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block->data, bytes.data(), bytes.size());
    m_frame->ShowPicture(block, m_memory);
  }
  // One frame as the frame loop draws it: Render, then PreloadFilled.
  void Frame(fakes::FakeGpu& gpu) {
    gpu.spriteDraws.clear();
    m_frame->Render(0.016f);
    m_frame->PreloadFilled();
  }
  // Rows locked in every texture so far.
  static std::int64_t RowsLocked(const fakes::FakeGpu& gpu) {
    std::int64_t n = 0;
    for (const auto& image : gpu.images)
      for (const auto& r : image->lockRects) n += r.bottom - r.top;
    return n;
  }
  // Frames until the picture on its way has some of its rows filled, not all.
  bool FrameUntilFillStarted(fakes::FakeGpu& gpu) {
    const std::int64_t before = RowsLocked(gpu);
    return Eventually([&] {
             Frame(gpu);
             return RowsLocked(gpu) > before;
           }) &&
           RowsLocked(gpu) - before < kH;
  }
  // What the frame drew last: the texture's colour (0 for no draw).
  static std::uint32_t DrawnColour(const fakes::FakeGpu& gpu) {
    if (gpu.spriteDraws.empty()) return 0;
    const auto image = gpu.Image(gpu.spriteDraws.back().texture);
    if (!image || image->pixels.size() < 4) return 0;
    const std::uint8_t* p = image->pixels.data();
    return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  bool ShowWhole(std::uint32_t colour) {
    Send(colour);
    return Eventually([&] {
             Frame(Gpu());
             return FirstPixel(m_frame->CurrentTexture()) == colour;
           }) &&
           AllPixels(m_frame->CurrentTexture(), colour);
  }
};

// Every frame of the change draws the old picture, whole, until the frame
// that draws the new one, whole: never the texture being filled.
TEST_F(PictureChangeTest, TheOldPictureIsDrawnUntilTheNewOneIsComplete) {
  ASSERT_TRUE(ShowWhole(kOld));
  gfx::Texture* old = m_frame->CurrentTexture();
  Send(kNew);
  int frames = 0;
  for (; frames < 20000; ++frames) {
    Frame(Gpu());
    if (m_frame->CurrentTexture() != old) break;
    ASSERT_EQ(DrawnColour(Gpu()), kOld) << "frame " << frames;
    ASSERT_TRUE(AllPixels(old, kOld)) << "frame " << frames << ": the texture shown is not the one filled";
    std::this_thread::yield();  // the loader decodes meanwhile
  }
  EXPECT_EQ(DrawnColour(Gpu()), kNew);
  EXPECT_TRUE(AllPixels(m_frame->CurrentTexture(), kNew)) << "shown before its last band";
  EXPECT_GT(frames, static_cast<int>(PictureUpload::kParts)) << "made and filled over frames of its own";
}

// A second picture arriving while the first is being filled: the first is
// dropped where it is (never shown, also while the second still decodes),
// its half-filled texture is filled again by the second rather than
// another one made, and its block goes back.
TEST_F(PictureChangeTest, ASecondPictureDuringTheFillWinsAndTheFirstNeverShows) {
  ASSERT_TRUE(ShowWhole(kOld));
  Send(kMiddle);
  ASSERT_TRUE(FrameUntilFillStarted(Gpu()));
  const int made = TexturesMade();
  // The second decodes for longer than the first's fill would take.
  const int decodes = static_cast<int>(m_fakes.decoder->Calls().size());
  m_fakes.decoder->Hold();
  Send(kNew);
  Frame(Gpu());
  m_fakes.decoder->WaitEntered(decodes + 1);
  for (int i = 0; i < static_cast<int>(PictureUpload::kParts) + 2; ++i) {
    Frame(Gpu());
    EXPECT_EQ(DrawnColour(Gpu()), kOld) << "frame " << i << ": the replaced picture was shown";
  }
  m_fakes.decoder->Release();
  ASSERT_TRUE(Eventually([&] {
    Frame(Gpu());
    const std::uint32_t drawn = DrawnColour(Gpu());
    EXPECT_NE(drawn, kMiddle) << "the replaced picture was shown";
    EXPECT_TRUE(AllPixels(m_frame->CurrentTexture(), drawn)) << "a half-filled texture was shown";
    return drawn == kNew;
  }));
  EXPECT_EQ(TexturesMade(), made) << "the half-filled texture is filled again";
  EXPECT_EQ(m_memory.Live(), 1u) << "only the shown picture's block is kept";
}

// The host re-creates its device in the middle of a fill: the old device's
// textures all go with it, the new device shows nothing half-filled, and
// the next picture shows whole on it.
TEST_F(PictureChangeTest, ADeviceRecreatedDuringTheFillShowsNothingHalfFilled) {
  ASSERT_TRUE(ShowWhole(kOld));
  Send(kMiddle);
  ASSERT_TRUE(FrameUntilFillStarted(Gpu()));
  m_frame->ReleaseDeviceObjects();
  EXPECT_EQ(Gpu().liveObjects, 0) << "a texture of the old device outlived it";

  fakes::FakeGraphicsDevice next;
  m_frame->CreateDeviceObjects(next);
  for (int i = 0; i < static_cast<int>(PictureUpload::kParts) + 2; ++i) {
    Frame(*next.gpu);
    EXPECT_EQ(m_frame->CurrentTexture(), nullptr) << "frame " << i;
    EXPECT_TRUE(next.gpu->spriteDraws.empty()) << "frame " << i;
  }
  Send(kNew);
  ASSERT_TRUE(Eventually([&] {
    Frame(*next.gpu);
    return m_frame->CurrentTexture() != nullptr;
  }));
  EXPECT_TRUE(AllPixels(m_frame->CurrentTexture(), kNew));
  EXPECT_EQ(m_memory.Live(), 1u);
  m_frame->ReleaseDeviceObjects();
  EXPECT_EQ(next.gpu->liveObjects, 0);
}

// The image layer switched off on its page (file mode, no path) in the
// middle of a fill: the layer empties at once and the picture being filled
// never appears; its texture is filled again by the next picture.
TEST_F(PictureChangeTest, TheLayerSwitchedOffDuringTheFillNeverShowsThePicture) {
  ASSERT_TRUE(ShowWhole(kOld));
  Send(kMiddle);
  ASSERT_TRUE(FrameUntilFillStarted(Gpu()));
  const int made = TexturesMade();
  m_frame->ImageMode = 1;
  m_frame->SetPicturePath(u"");
  const std::int64_t rows = RowsLocked(Gpu());
  for (int i = 0; i < static_cast<int>(PictureUpload::kParts) + 2; ++i) {
    Frame(Gpu());
    EXPECT_EQ(m_frame->CurrentTexture(), nullptr) << "frame " << i;
    EXPECT_TRUE(Gpu().spriteDraws.empty()) << "frame " << i;
  }
  EXPECT_EQ(RowsLocked(Gpu()), rows) << "the fill went on for a layer switched off";
  ASSERT_TRUE(ShowWhole(kNew));
  EXPECT_EQ(TexturesMade(), made) << "the texture of the dropped fill is filled again";
  EXPECT_EQ(m_memory.Live(), 1u);
}

// The pixels of a finished upload, and of one dropped mid-fill, come back
// to the caller (the image layer hands them to its loader's thread, where
// megabytes are freed outside any frame) instead of being freed in place.
TEST_F(PictureChangeTest, AFinishedOrDroppedUploadHandsItsPixelsBack) {
  auto picture = [] {
    DecodedPicture p;
    p.width = kW;
    p.height = kH;
    p.pixels.assign(std::size_t{kW} * kH, kNew);
    return p;
  };
  PictureUpload upload;
  std::unique_ptr<gfx::Texture> spare;
  ASSERT_EQ(upload.Start(Device(), picture(), spare), PictureUpload::Step::Working);
  EXPECT_TRUE(upload.TakeSpentPixels().Empty()) << "still being filled";
  for (std::uint32_t band = 0; band < PictureUpload::kParts; ++band) upload.Next();
  EXPECT_EQ(upload.TakeSpentPixels().pixels.size(), std::size_t{kW} * kH);
  EXPECT_TRUE(upload.TakeSpentPixels().Empty()) << "handed back once";
  ASSERT_EQ(upload.Next(), PictureUpload::Step::Done);
  EXPECT_TRUE(AllPixels(upload.Texture(), kNew));

  ASSERT_EQ(upload.Start(Device(), picture(), spare), PictureUpload::Step::Working);
  upload.Next();
  upload.Cancel(spare);
  EXPECT_EQ(upload.TakeSpentPixels().pixels.size(), std::size_t{kW} * kH);
  EXPECT_NE(spare, nullptr) << "the half-filled texture is kept to fill again";
}

}  // namespace
