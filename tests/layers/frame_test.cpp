#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "base/plugin_error.h"
#include "channel/channel_log_support.h"
#include "channel/message_queue.h"
#include "fakes/fake_global_memory.h"
#include "graphics/placement.h"
#include "layers/image_frame.h"
#include "layers/picture_header.h"
#include "layers/picture_texture.h"
#include "layers_test_support.h"

using namespace belumira;

namespace {

using fakes::EncodePicture;
using layertest::Eventually;

constexpr const char* kMemoryError = "D3DXCreateTextureFromFileInMemoryEx(D3DXCreateTextureFromFileInMemoryEx) failed";

class FrameTest : public layertest::ImageFrameFixture {
 protected:
  // A picture block as the pipe thread makes it.
  PictureBlock* Block(const std::vector<std::uint8_t>& bytes, std::uint32_t width = 0, std::uint32_t height = 0) {
    PictureBlock* block = NewPictureBlock(m_memory);
    block->width = width;
    block->height = height;
    block->size = static_cast<std::uint32_t>(bytes.size());
    block->data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block->data, bytes.data(), bytes.size());
    return block;
  }
  // The colour of the picture shown, or 0 without one.
  std::uint32_t Shown() const { return layertest::FirstPixel(m_frame->CurrentTexture()); }
  // Renders until the picture of `colour` is shown.
  bool RenderUntilShown(std::uint32_t colour) {
    return Eventually([&] {
      m_frame->Render(0.016f);
      return Shown() == colour;
    });
  }

  // Switches to rotating `folder` with no period and presses "Next" each
  // frame until `colour` shows; `eachFrame` checks every frame on the way.
  bool ShowFolderUntil(
      const char16_t* folder, std::uint32_t colour, const std::function<void()>& eachFrame = [] {}) {
    m_frame->ImageMode = 0;
    m_frame->Rotator().period = 0.0f;
    m_frame->Rotator().SetFolder(folder);
    return Eventually([&] {
      m_frame->RequestReload();
      m_frame->Render(0.0f);
      eachFrame();
      return m_frame->CurrentTexture() != nullptr && Shown() == colour;
    });
  }
};

// A template load that switches to the single-file mode without a file
// relies on an empty path dropping whatever picture is shown.
TEST_F(FrameTest, AnEmptyPathDropsAPictureFromThePipeToo) {
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 0xFF445566)), m_memory);
  ASSERT_TRUE(RenderUntilShown(0xFF445566));
  m_frame->ImageMode = 1;
  m_frame->SetPicturePath(u"");
  EXPECT_TRUE(m_frame->ReloadPending());
  m_frame->Render(0.016f);
  EXPECT_EQ(m_frame->CurrentTexture(), nullptr);
  m_frame->SetPicturePath(u"");  // nothing shown: no reload asked
  EXPECT_FALSE(m_frame->ReloadPending());
}

TEST_F(FrameTest, DrawsThePictureWithTintAndAlphaAtItsPlacement) {
  m_frame->Aspect = 1;
  m_frame->SetTint(0xFF0000FF);  // red
  m_frame->Alpha = 0.5f;
  m_frame->ShowPicture(Block(EncodePicture(400, 100, 0xFF112233)), m_memory);
  ASSERT_TRUE(RenderUntilShown(0xFF112233));
  Gpu().spriteDraws.clear();
  m_frame->Render(0.016f);
  ASSERT_EQ(Gpu().spriteDraws.size(), 1u);
  const fakes::SpriteDrawRecord& draw = Gpu().spriteDraws[0];
  EXPECT_EQ(draw.beginFlags, 0x10u);
  EXPECT_EQ(draw.color, 0x80FF0000u);
  EXPECT_EQ(draw.texture, fakes::FakeImageId(m_frame->CurrentTexture()));
  EXPECT_EQ(draw.transform, PlacementMatrix(800, 600, 400, 100, AspectMode::Keep, 1, 1, 0, 0));
  EXPECT_EQ(m_frame->ImageMode, 2);
  EXPECT_EQ(m_frame->ImageEnabled, 1);
}

// A picture change never makes and fills a whole texture in one frame: the
// frame that takes the decoded picture makes its texture, the next ones fill
// a band each, the one after them only shows it; a picture of the same size fills
// the texture an earlier one left instead of making one.
TEST_F(FrameTest, APictureIsFilledInPartsAndShownAFewFramesLater) {
  constexpr std::uint32_t kW = 64, kH = 40;
  auto rowsLocked = [&] {
    std::int64_t n = 0;
    for (const auto& image : Gpu().images)
      for (const auto& r : image->lockRects) n += r.bottom - r.top;
    return n;
  };
  for (std::uint32_t colour : {0xFF102030u, 0xFF405060u, 0xFF708090u}) {
    const int madeBefore = TexturesMade();
    const std::int64_t rowsBefore = rowsLocked();
    m_frame->ShowPicture(Block(EncodePicture(kW, kH, colour)), m_memory);
    int firstFill = -1, frame = 0;
    for (; frame < 20000 && Shown() != colour; ++frame) {
      const int made = TexturesMade();
      const std::int64_t rows = rowsLocked();
      m_frame->Render(0.016f);
      const std::int64_t filled = rowsLocked() - rows;
      EXPECT_LE(filled, kH / PictureUpload::kParts) << "frame " << frame << ": one band at most";
      if (TexturesMade() > made) {
        EXPECT_EQ(filled, 0) << "frame " << frame << ": made, not filled";
      }
      if (filled > 0 && firstFill < 0) firstFill = frame;
      if (firstFill < 0) std::this_thread::yield();  // the loader decodes meanwhile
    }
    ASSERT_EQ(Shown(), colour);
    EXPECT_EQ(rowsLocked() - rowsBefore, kH) << "every row filled once";
    EXPECT_EQ(frame - 1 - firstFill, static_cast<int>(PictureUpload::kParts)) << "shown the frame after its last band";
    auto texture = static_cast<fakes::FakeTexture*>(m_frame->CurrentTexture())->Image();
    for (std::uint32_t y : {0u, kH / 2, kH - 1}) {
      std::uint32_t px = 0;
      std::memcpy(&px, texture->pixels.data() + (y * kW + kW - 1) * 4, 4);
      EXPECT_EQ(px, colour) << "row " << y;
    }
    // The one shown stays until the next is complete: two textures take
    // turns from the third picture of a size on.
    if (colour == 0xFF708090u) {
      EXPECT_EQ(TexturesMade(), madeBefore) << "the same size fills the spare texture again";
    }
  }
}

// The frame of a picture's last band moves its texture to the device once
// everything of the frame is drawn (PreloadFilled), so the frame that swaps
// it in draws a texture that is there already.
TEST_F(FrameTest, ThePictureFilledLastIsPreloadedOnceBeforeItsFrameShowsIt) {
  constexpr std::uint32_t kW = 64, kH = 40;
  for (std::uint32_t colour : {0xFF102030u, 0xFF405060u}) {
    const int preloadsBefore = Gpu().callCounts["Texture::PreLoad"];
    m_frame->ShowPicture(Block(EncodePicture(kW, kH, colour)), m_memory);
    int preloadedAt = -1, frame = 0;
    for (; frame < 20000 && Shown() != colour; ++frame) {
      const int before = Gpu().callCounts["Texture::PreLoad"];
      m_frame->Render(0.016f);
      EXPECT_EQ(Gpu().callCounts["Texture::PreLoad"], before) << "never inside Render";
      m_frame->PreloadFilled();
      if (Gpu().callCounts["Texture::PreLoad"] > before) preloadedAt = frame;
      std::this_thread::yield();  // the loader decodes meanwhile
    }
    ASSERT_EQ(Shown(), colour);
    EXPECT_EQ(Gpu().callCounts["Texture::PreLoad"] - preloadsBefore, 1);
    EXPECT_EQ(preloadedAt, frame - 2) << "the frame before the one that shows it";
    m_frame->PreloadFilled();
    EXPECT_EQ(Gpu().callCounts["Texture::PreLoad"] - preloadsBefore, 1) << "once";
  }
}

TEST_F(FrameTest, TwoPicturesBeforeTheLoadFinishesShowTheLatestAndFreeEachOnce) {
  m_fakes.decoder->Hold();
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 1)), m_memory);
  m_frame->Render(0.016f);
  m_fakes.decoder->WaitEntered(1);  // picture 1 is being decoded
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 2)), m_memory);
  m_frame->Render(0.016f);
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 3)), m_memory);  // replaces 2 before any loader took it
  m_frame->Render(0.016f);
  EXPECT_EQ(m_memory.Live(), 2u);  // 1 (being loaded) and 3 (pending)
  m_fakes.decoder->Release();
  ASSERT_TRUE(RenderUntilShown(3));
  EXPECT_EQ(m_memory.Live(), 1u);  // only the picture shown
}

TEST_F(FrameTest, BrokenPictureKeepsThePreviousAndShowsOneBoxWhileDrawingGoesOn) {
  m_fakes.errorBox->KeepOpen();
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 1)), m_memory);
  ASSERT_TRUE(RenderUntilShown(1));

  m_frame->ShowPicture(Block({'n', 'o', 'p', 'e'}), m_memory);
  m_frame->Render(0.016f);
  m_fakes.errorBox->WaitShown(1);
  for (int i = 0; i < 10; ++i) m_frame->Render(0.016f);  // the box is up: drawing is not held
  EXPECT_EQ(Shown(), 1u);

  // More broken pictures while the box is up are only logged.
  const int decodes = static_cast<int>(m_fakes.decoder->Calls().size());
  m_frame->ShowPicture(Block({'b', 'a', 'd'}), m_memory);
  m_frame->Render(0.016f);
  m_fakes.decoder->WaitEntered(decodes + 1);
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 2)), m_memory);
  ASSERT_TRUE(RenderUntilShown(2));  // and good ones still load

  const auto boxes = m_fakes.errorBox->Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, kMemoryError);
  EXPECT_EQ(boxes[0].text, "error");
  m_fakes.errorBox->Click();
}

TEST_F(FrameTest, TextureTheDrawingThreadCannotMakeIsReportedLikeABrokenPicture) {
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 1)), m_memory);
  ASSERT_TRUE(RenderUntilShown(1));
  Gpu().failing.insert("CreateTexture");
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 2)), m_memory);
  ASSERT_TRUE(Eventually([&] {
    m_frame->Render(0.016f);
    return !m_fakes.errorBox->Boxes().empty();
  }));
  EXPECT_EQ(m_fakes.errorBox->Boxes()[0].title, kMemoryError);
  EXPECT_EQ(Shown(), 1u);
}

TEST_F(FrameTest, ClosingTheFrameWaitsForALoadInFlight) {
  m_fakes.decoder->Hold();
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 1)), m_memory);
  m_frame->Render(0.016f);
  m_fakes.decoder->WaitEntered(1);
  // The loader still reads the frame's picture: closing must not pull it
  // away underneath (AddressSanitizer sees it if it does).
  std::thread closing([&] { m_frame.reset(); });
  m_fakes.decoder->Release();
  closing.join();
  EXPECT_EQ(m_memory.Live(), 0u);
}

TEST_F(FrameTest, ClosingTheFrameClosesABoxThatIsUp) {
  m_fakes.errorBox->KeepOpen();
  m_frame->ShowPicture(Block({'x'}), m_memory);
  m_frame->Render(0.016f);
  m_fakes.errorBox->WaitShown(1);
  m_frame.reset();  // returns: the box was closed for us
  SUCCEED();
}

struct SizeCase {
  const char* name;
  std::uint32_t maxTexture, width, height;
  bool loads;
  std::uint32_t shownWidth;
};

class PipeSizeTest : public FrameTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PipeSizeTest, SizeFromTheSenderIsBounded) {
  const SizeCase& c = GetParam();
  Gpu().caps = gfx::DeviceCaps{0, c.maxTexture, c.maxTexture};
  m_frame->CreateDeviceObjects(Device());
  m_frame->ShowPicture(Block(EncodePicture(64, 32, 5), c.width, c.height), m_memory);
  if (c.loads) {
    ASSERT_TRUE(RenderUntilShown(5));
    EXPECT_EQ(m_frame->CurrentTexture()->Width(), c.shownWidth);
    const auto calls = m_fakes.decoder->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_LE(static_cast<std::uint64_t>(calls.back().width) * calls.back().height, kMaxDecodePixels);
  } else {
    m_frame->Render(0.016f);
    m_fakes.errorBox->WaitShown(1);
    EXPECT_EQ(m_fakes.errorBox->Boxes()[0].title, kMemoryError);
    EXPECT_TRUE(m_fakes.decoder->Calls().empty());  // refused before decoding
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PipeSizeTest,
                         ::testing::Values(SizeCase{"OwnSize", 4096, 0, 0, true, 64},
                                           SizeCase{"Asked", 4096, 128, 16, true, 128},
                                           SizeCase{"AtDeviceMax", 4096, 4096, 8, true, 4096},
                                           SizeCase{"AboveDeviceMax", 4096, 4097, 8, false, 0},
                                           SizeCase{"AboveLimit", 16384, 8, 9000, false, 0},
                                           // Within every side limit, but over the decode budget.
                                           SizeCase{"OverTheBudget", 16384, 8192, 8192, true, 4096},
                                           SizeCase{"OverTheBudgetLongAndThin", 16384, 8192, 4000, true, 5861}),
                         [](const auto& info) { return std::string(info.param.name); });

// One rule for the largest picture: on a device whose largest texture is
// 4096 pixels, a 6000-pixel picture is refused with the same log line as a
// file (with its box) and from a folder (skipped, the next picture shows).
TEST_F(FrameTest, APictureLargerThanTheDeviceIsRefusedAliveAsAFileAndFromAFolder) {
  channeltest::TestLog log;
  Gpu().caps = gfx::DeviceCaps{0, 4096, 4096};
  m_frame->CreateDeviceObjects(Device());
  const std::string refusal = "Picture too large, largest side 0x00001770";  // 6000
  m_fakes.files->AddFile(u"C:\\big.png", EncodePicture(6000, 8, 3));
  m_frame->SetPicturePath(u"C:\\big.png");
  m_frame->Render(0.016f);
  m_fakes.errorBox->WaitShown(1);
  EXPECT_EQ(m_fakes.errorBox->Boxes()[0].title, "Error D3DXGetImageInfoFromFile");
  EXPECT_EQ(log.Count(refusal), 1);

  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"a_big.png", EncodePicture(6000, 8, 3));
  m_fakes.files->Add(u"C:\\pics", u"b_small.png", EncodePicture(4, 4, 9));
  ASSERT_TRUE(ShowFolderUntil(u"C:\\pics", 9u, [&] { EXPECT_NE(Shown(), 3u) << "the picture too large was shown"; }));
  EXPECT_GE(log.Count(refusal), 2);
  EXPECT_EQ(m_fakes.errorBox->Boxes().size(), 1u);  // a folder skips its pictures without a box
  for (const auto& call : m_fakes.decoder->Calls()) EXPECT_EQ(call.maxSize, 4096u);
}

// A picture decoded for a larger limit (a folder filled before the device
// came, a device made anew) is refused where its texture is made, with the
// same line.
TEST_F(FrameTest, APictureDecodedForALargerLimitIsRefusedWhereItsTextureIsMade) {
  channeltest::TestLog log;
  Gpu().caps = gfx::DeviceCaps{0, 4096, 4096};
  m_frame->CreateDeviceObjects(Device());
  m_fakes.files->AddFile(u"C:\\big.png", EncodePicture(3000, 8, 3));
  m_fakes.decoder->Hold();
  m_frame->SetPicturePath(u"C:\\big.png");
  m_frame->Render(0.016f);
  m_fakes.decoder->WaitEntered(1);
  Gpu().caps = gfx::DeviceCaps{0, 2048, 2048};
  m_fakes.decoder->Release();
  ASSERT_TRUE(Eventually([&] {
    m_frame->Render(0.016f);
    return m_fakes.errorBox->Boxes().size() == 1u;
  }));
  EXPECT_EQ(m_fakes.errorBox->Boxes()[0].title, "D3DXCreateTextureFromFile(D3DXCreateTextureFromFile) failed");
  EXPECT_EQ(m_frame->CurrentTexture(), nullptr);
  EXPECT_EQ(log.Count("Picture too large, largest side 0x00000BB8"), 1);  // 3000
}

// A decode cannot be cancelled: a release while one runs leaves it to finish
// alone, with its own copy of the bytes, instead of waiting for it.
TEST_F(FrameTest, ReleaseDoesNotWaitForALoadInFlight) {
  m_fakes.decoder->Hold();
  m_frame->ShowPicture(Block(EncodePicture(64, 32, 5)), m_memory);
  m_frame->Render(0.016f);
  m_fakes.decoder->WaitEntered(1);
  // Were the release to wait for the decode, it would never come back: the
  // decode is held until after it.
  m_frame.reset();
  EXPECT_EQ(*m_fakes.pins, 1) << "the code stays loaded for the load left running";
  EXPECT_EQ(m_memory.Live(), 0u) << "the frame's picture went with the frame";
  m_fakes.decoder->Release();
  // The load ends on its own and lets go of the shared services.
  EXPECT_TRUE(Eventually([&] { return m_fakes.decoder.use_count() == 1; }));
}

TEST_F(FrameTest, ReleaseWaitsForAShortLoadAndPinsNothing) {
  m_frame->ShowPicture(Block(EncodePicture(64, 32, 5)), m_memory);
  ASSERT_TRUE(RenderUntilShown(5));
  m_frame.reset();
  EXPECT_EQ(*m_fakes.pins, 0);
}

// The picture loader and the rotator's loader both decoding at the release:
// the release waits for them together, at most the one limit, and leaves
// both to finish alone.
TEST_F(FrameTest, ReleaseWaitsOnceForBothLoaders) {
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"a.png", EncodePicture(4, 4, 9));
  m_fakes.decoder->Hold();
  m_frame->ShowPicture(Block(EncodePicture(64, 32, 5)), m_memory);
  m_frame->Render(0.016f);
  m_frame->Rotator().SetFolder(u"C:\\pics");
  m_fakes.decoder->WaitEntered(2);
  std::atomic<bool> back{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread release([&] {
    m_frame.reset();
    back = true;
  });
  // One wait and a little: waits in turn would take twice the limit.
  const auto limit = std::chrono::milliseconds(PictureLoader::kStopWaitMs * 9 / 5);
  while (!back && std::chrono::steady_clock::now() - start < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(back) << "the release took longer than one wait";
  m_fakes.decoder->Release();
  release.join();
  EXPECT_EQ(*m_fakes.pins, 2) << "each load left running keeps the code loaded";
  EXPECT_TRUE(Eventually([&] { return m_fakes.decoder.use_count() == 1; }));
}

TEST_F(FrameTest, PicturePathReloadsOnlyOnChangeAndEmptyClears) {
  m_fakes.files->AddFile(u"C:\\a.png", EncodePicture(8, 8, 7));
  m_frame->SetPicturePath(u"C:\\a.png");
  EXPECT_TRUE(m_frame->ReloadPending());
  ASSERT_TRUE(RenderUntilShown(7));
  m_frame->SetPicturePath(u"C:\\a.png");
  EXPECT_FALSE(m_frame->ReloadPending());
  m_frame->SetPicturePath(u"");
  m_frame->Render(0.016f);
  EXPECT_EQ(m_frame->CurrentTexture(), nullptr);
  EXPECT_EQ(m_frame->PicturePath(), u"");
}

TEST_F(FrameTest, MissingFileLeavesTheLayerEmptyWithTheBox) {
  m_fakes.files->AddFile(u"C:\\a.png", EncodePicture(8, 8, 7));
  m_frame->SetPicturePath(u"C:\\a.png");
  ASSERT_TRUE(RenderUntilShown(7));
  m_frame->SetPicturePath(u"C:\\missing.png");
  m_frame->Render(0.016f);
  EXPECT_EQ(m_frame->CurrentTexture(), nullptr);
  m_fakes.errorBox->WaitShown(1);
  EXPECT_EQ(m_fakes.errorBox->Boxes()[0].title, "Error D3DXGetImageInfoFromFile");
}

TEST_F(FrameTest, ColorKeySwitchReloadsThePipePictureWithTheKey) {
  m_frame->ShowPicture(Block(EncodePicture(4, 4, 0xFF000000)), m_memory);
  ASSERT_TRUE(RenderUntilShown(0xFF000000));
  m_frame->SetColorKeyEnabled(1);
  ASSERT_TRUE(RenderUntilShown(0));  // the same picture, opaque black keyed out
  const auto calls = m_fakes.decoder->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].colorKey, 0u);
  EXPECT_EQ(calls[1].colorKey, 0xFF000000u);
}

// Switching the key reloads the same file: the unkeyed picture stays on
// every frame until the keyed one replaces it, never the video alone.
TEST_F(FrameTest, ColorKeySwitchOnAFileKeepsThePictureUntilTheKeyedOneShows) {
  m_fakes.files->AddFile(u"C:\\black.png", EncodePicture(4, 4, 0xFF000000));
  m_frame->SetPicturePath(u"C:\\black.png");
  ASSERT_TRUE(RenderUntilShown(0xFF000000));
  m_frame->SetColorKeyEnabled(1);
  bool keyed = false;
  for (int frame = 0; frame < 20000 && !keyed; ++frame) {
    m_frame->Render(0.016f);
    ASSERT_NE(m_frame->CurrentTexture(), nullptr) << "frame " << frame << ": the layer went empty";
    keyed = Shown() == 0;  // opaque black keyed out
    if (!keyed) std::this_thread::yield();
  }
  EXPECT_TRUE(keyed);
  const auto calls = m_fakes.decoder->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].colorKey, 0xFF000000u);
}

// A key switch followed by another file before the reload: the layer empties
// as for any other file.
TEST_F(FrameTest, AnotherFileAfterAKeySwitchStillEmptiesTheLayerUntilLoaded) {
  m_fakes.files->AddFile(u"C:\\a.png", EncodePicture(4, 4, 7));
  m_frame->SetPicturePath(u"C:\\a.png");
  ASSERT_TRUE(RenderUntilShown(7));
  m_frame->SetColorKeyEnabled(1);
  m_frame->SetPicturePath(u"C:\\missing.png");
  m_frame->Render(0.016f);
  EXPECT_EQ(m_frame->CurrentTexture(), nullptr);
}

// A key switch made while the folder rotates is used up there: coming back
// to the file later empties the layer until the file is loaded, as any
// change of picture does.
TEST_F(FrameTest, AKeySwitchInFolderModeDoesNotKeepTheFolderPictureForTheFile) {
  m_fakes.files->AddFile(u"C:\\a.png", EncodePicture(4, 4, 7));
  m_frame->SetPicturePath(u"C:\\a.png");
  ASSERT_TRUE(RenderUntilShown(7));
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"b.png", EncodePicture(4, 4, 9));
  ASSERT_TRUE(ShowFolderUntil(u"C:\\pics", 9u));
  m_frame->SetColorKeyEnabled(0);
  m_frame->Render(0.0f);
  m_frame->ImageMode = 1;
  m_frame->RequestReload();
  m_frame->Render(0.0f);
  EXPECT_EQ(m_frame->CurrentTexture(), nullptr);
}

// A file still loading when the folder is chosen never shows: its picture
// belongs to a source no longer asked for, and the folder's comes instead.
TEST_F(FrameTest, AFileStillLoadingWhenTheFolderIsChosenNeverShows) {
  m_fakes.files->AddFile(u"C:\\a.png", EncodePicture(4, 4, 7));
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"b.png", EncodePicture(4, 4, 9));
  m_fakes.decoder->Hold();
  m_frame->SetPicturePath(u"C:\\a.png");
  m_frame->Render(0.0f);
  m_fakes.decoder->WaitEntered(1);
  EXPECT_EQ(m_frame->SourceState(), PictureSource::State::FileLoading);
  m_frame->Rotator().period = 0.0f;
  m_frame->Rotator().SetFolder(u"C:\\pics");
  m_frame->ImageMode = 0;
  m_frame->RequestReload();
  m_frame->Render(0.0f);
  m_fakes.decoder->Release();
  ASSERT_TRUE(Eventually([&] {
    m_frame->Render(0.0f);
    EXPECT_NE(Shown(), 7u) << "the file's picture came through";
    return Shown() == 9u;
  }));
  EXPECT_EQ(m_frame->SourceState(), PictureSource::State::FolderShown);
}

TEST_F(FrameTest, QueuedPicturesAreHandedOverOnePerFrame) {
  MessageQueue queues(m_memory);
  for (std::uint32_t colour : {1u, 2u}) {
    auto* record = new QueuedMessage;
    record->payload = Block(EncodePicture(4, 4, colour));
    queues.Push(PictureQueue, record);
  }
  QueuedMessage* record = nullptr;
  EXPECT_TRUE(m_frame->ShowQueuedPicture(queues, record));
  EXPECT_EQ(queues.Count(PictureQueue), 1u);
  QueuedMessage* other = reinterpret_cast<QueuedMessage*>(&queues);  // delivered earlier by another queue
  EXPECT_FALSE(m_frame->ShowQueuedPicture(queues, other));
  record = nullptr;
  EXPECT_TRUE(m_frame->ShowQueuedPicture(queues, record));
  EXPECT_EQ(queues.Count(PictureQueue), 0u);
  ASSERT_TRUE(RenderUntilShown(2));
}

struct DeviceErrorCase {
  const char* failingCall;
  const char* error;
};

class DeviceErrorTest : public FrameTest, public ::testing::WithParamInterface<DeviceErrorCase> {};

TEST_P(DeviceErrorTest, CreationFailuresRaiseTheirText) {
  Gpu().failing.insert(GetParam().failingCall);
  try {
    m_frame->CreateDeviceObjects(Device());
    FAIL() << "no error raised";
  } catch (const PluginError& error) {
    EXPECT_STREQ(error.what(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceErrorTest,
                         ::testing::Values(DeviceErrorCase{"GetRenderTarget", "g_pDevice->GetRenderTarget failed"},
                                           DeviceErrorCase{"Surface::GetDesc", "pDeviceRenderTarget->GetDesc failed"},
                                           DeviceErrorCase{"D3DXCreateSprite",
                                                           "D3DXCreateSprite(m_pSpriteFramee) failed"}));

// Folder rotation driven by the frame's per-frame update.
struct RotationCase {
  const char* name;
  float period;
  int frames;
  float dt;
  std::vector<int> changesAt;  // frame numbers (from 1) where the picture changes
};

class RotationTest : public FrameTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, ChangesPicturesWhenThePeriodHasRunOut) {
  const RotationCase& c = GetParam();
  m_fakes.files->AddFolder(u"C:\\pics");
  for (std::uint32_t i = 1; i <= 3; ++i)
    m_fakes.files->Add(u"C:\\pics", std::u16string(u"p") + static_cast<char16_t>(u'0' + i) + u".png",
                       EncodePicture(4, 4, i));
  m_frame->ImageMode = 0;
  m_frame->Rotator().period = c.period;
  m_frame->Rotator().SetFolder(u"C:\\pics");
  std::vector<int> changes;
  gfx::Texture* last = nullptr;
  auto rowsLocked = [&] {
    int rows = 0;
    for (const auto& image : Gpu().images)
      for (const gfx::Rect& r : image->lockRects) rows += r.bottom - r.top;
    return rows;
  };
  for (int n = 1; n <= c.frames; ++n) {
    // Each change is served from a full queue, as the loader keeps it.
    ASSERT_TRUE(Eventually([&] { return m_frame->Rotator().QueueLength() == 3; }));
    const int rows = rowsLocked(), made = TexturesMade();
    m_frame->Render(c.dt);
    // A texture is filled a band (here one row of four) a frame, and the
    // frame that shows a picture only swaps it in.
    EXPECT_LE(rowsLocked() - rows, 1) << "frame " << n;
    if (m_frame->CurrentTexture() != last) {
      changes.push_back(n);
      last = m_frame->CurrentTexture();
      EXPECT_EQ(rowsLocked(), rows) << "frame " << n;
      EXPECT_EQ(TexturesMade(), made) << "frame " << n;
    }
  }
  EXPECT_EQ(changes, c.changesAt);
  if (c.period == 0.0f) {
    m_frame->RequestReload();  // "Next": its texture was filled ahead
    ASSERT_TRUE(Eventually([&] { return m_frame->Rotator().QueueLength() == 3; }));
    m_frame->Render(c.dt);
    EXPECT_NE(m_frame->CurrentTexture(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RotationTest,
                         ::testing::Values(RotationCase{"PeriodZero", 0.0f, 20, 0.125f, {}},
                                           // Due at once (elapsed starts at 300), shown once
                                           // its texture is made and filled (frames 1-5);
                                           // then every 2 s (16 frames) on the frame it is
                                           // due, its texture filled ahead: 17, 33, 49.
                                           RotationCase{"PeriodTwo", 2.0f, 50, 0.125f, {6, 17, 33, 49}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, FirstFolderPictureAppearsWhenReadyNotAPeriodLater) {
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"a.png", EncodePicture(4, 4, 9));
  m_fakes.decoder->Hold();
  m_frame->ImageMode = 0;
  m_frame->Rotator().SetFolder(u"C:\\pics");
  m_frame->Render(0.016f);  // due at once, but nothing is loaded yet
  EXPECT_EQ(m_frame->CurrentTexture(), nullptr);
  m_fakes.decoder->Release();
  ASSERT_TRUE(Eventually([&] {
    m_frame->Render(0.0f);  // no frame time passes: only readiness can show it
    return Shown() == 9u;
  }));
}

// A new folder without pictures (empty, missing, or nothing but other files)
// shows nothing from the next change on, not the old folder's last picture;
// between two pictures of one folder the last one stays.
TEST_F(FrameTest, AFolderWithoutPicturesShowsNothingAtTheNextChange) {
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"a.png", EncodePicture(4, 4, 9));
  m_fakes.files->AddFolder(u"C:\\empty");
  m_fakes.files->AddFolder(u"C:\\texts");
  m_fakes.files->Add(u"C:\\texts", u"notes.txt", {1, 2, 3});
  for (const char16_t* other : {u"C:\\empty", u"C:\\missing", u"C:\\texts"}) {
    ASSERT_TRUE(ShowFolderUntil(u"C:\\pics", 9u));
    m_frame->Rotator().SetFolder(other);
    m_frame->Render(0.0f);
    EXPECT_EQ(Shown(), 9u) << "kept until the next change";
    // "Next", until the loader has looked at the new folder.
    EXPECT_TRUE(Eventually([&] {
      m_frame->RequestReload();
      m_frame->Render(0.0f);
      return m_frame->CurrentTexture() == nullptr;
    })) << std::string(other, other + 10);
  }
}

}  // namespace

namespace {

// Pictures of other sizes in turn, after a picture file: each texture a
// picture is filled into, new or reused, shows that picture whole.
TEST_F(FrameTest, FolderPicturesOfOtherSizesShowWholeInTurn) {
  m_fakes.files->AddFile(u"C:\\a.png", EncodePicture(64, 32, 7));
  m_frame->SetPicturePath(u"C:\\a.png");
  ASSERT_TRUE(RenderUntilShown(7));
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"1-red.bmp", EncodePicture(32, 32, 0xFFFF0000));
  m_fakes.files->Add(u"C:\\pics", u"2-blue.bmp", EncodePicture(64, 48, 0xFF0000FF));
  m_frame->Rotator().period = 2.0f;
  m_frame->Rotator().SetFolder(u"C:\\pics");
  m_frame->ImageMode = 0;
  m_frame->SetPicturePath(u"");
  std::vector<std::uint32_t> shown;
  gfx::Texture* last = m_frame->CurrentTexture();
  for (int n = 1; n <= 100; ++n) {
    ASSERT_TRUE(Eventually([&] { return m_frame->Rotator().QueueLength() == 3; }));
    m_frame->Render(0.125f);
    if (m_frame->CurrentTexture() == last) continue;
    last = m_frame->CurrentTexture();
    shown.push_back(Shown());
    EXPECT_TRUE(layertest::AllPixels(last, Shown())) << "frame " << n;
    EXPECT_EQ(last->Width(), Shown() == 0xFFFF0000u ? 32u : 64u);
  }
  EXPECT_EQ(shown, (std::vector<std::uint32_t>{0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF,
                                               0xFFFF0000}));
}

}  // namespace
