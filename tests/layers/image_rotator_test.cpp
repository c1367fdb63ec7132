#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "channel/channel_log_support.h"
#include "layers/image_rotator.h"
#include "layers_test_support.h"

using namespace belumira;

namespace {

using fakes::EncodePicture;
using layertest::Eventually;

constexpr std::uint32_t kArchive = 0x20;

struct ListingCase {
  const char16_t* name;
  std::uint32_t attributes;
  bool listed;
};

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, KeepsArchivedPicturesWithAKnownExtension) {
  const ListingCase& c = GetParam();
  EXPECT_EQ(ImageRotator::IsListed(FolderEntry{c.attributes, c.name}), c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ListingTest,
    ::testing::Values(ListingCase{u"a.jpg", kArchive, true}, ListingCase{u"b.PNG", kArchive, true},
                      ListingCase{u"c.jpeg", kArchive, false}, ListingCase{u"d.txt", kArchive, false},
                      ListingCase{u".bmp", kArchive, false},  // not longer than 4
                      ListingCase{u"a.jpg", 0x01, false},     // archive bit clear
                      ListingCase{u"x.tga", kArchive | 0x10, true}, ListingCase{u"photo.tif", kArchive, false},
                      ListingCase{u"xjpg.dDs", kArchive, true}, ListingCase{u"ab_jpg", kArchive, false}));

class RotatorTest : public layertest::DeviceFixture {
 protected:
  fakes::FakeLayerPlatform m_fakes;

  // A folder with the given pictures (one colour each, 4 x 4).
  void MakeFolder(const std::u16string& folder, const std::vector<std::pair<std::u16string, std::uint32_t>>& pictures) {
    m_fakes.files->AddFolder(folder);
    for (const auto& [name, colour] : pictures) m_fakes.files->Add(folder, name, EncodePicture(4, 4, colour));
  }
  // The front picture's texture, prepared a band a frame as the drawing
  // thread does; null when the queue runs dry first.
  std::unique_ptr<gfx::Texture> Next(ImageRotator& rotator) {
    for (std::uint32_t frame = 0; frame <= 2 * (PictureUpload::kParts + 1); ++frame) {
      if (auto texture = rotator.TakeNext()) return texture;
      if (rotator.QueueLength() == 0) return nullptr;
      rotator.PrepareTexture(Device());
    }
    return nullptr;
  }
  // The colours of the queued pictures, taken in order.
  std::vector<std::uint32_t> TakeAll(ImageRotator& rotator, std::size_t count) {
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < count; ++i) {
      auto texture = Next(rotator);
      if (!texture) break;
      colours.push_back(layertest::FirstPixel(texture.get()));
    }
    return colours;
  }
  // Rows of picture textures locked so far, over all of them.
  int RowsLocked() {
    int rows = 0;
    for (const auto& image : Gpu().images)
      for (const gfx::Rect& r : image->lockRects) rows += r.bottom - r.top;
    return rows;
  }
  // Destroys the rotator on a thread of its own, as the host's release does;
  // false if that has not come back within `limit` (then the decoder is let
  // go, so the test ends either way).
  bool ReleaseWithin(std::unique_ptr<ImageRotator>& rotator, std::chrono::milliseconds limit) {
    std::atomic<bool> back{false};
    std::thread release([&] {
      rotator.reset();
      back = true;
    });
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!back && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool inTime = back;
    if (!inTime) m_fakes.decoder->Release();
    release.join();
    return inTime;
  }
};

constexpr const char* kLeftRunning = "Rotator load still running at release: left to finish alone";

TEST_F(RotatorTest, ListsOnlyPicturesInTheOrderTheSystemGives) {
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"b.PNG", EncodePicture(4, 4, 2));
  m_fakes.files->Add(u"C:\\pics", u"c.jpeg", EncodePicture(4, 4, 3));
  m_fakes.files->Add(u"C:\\pics", u"d.txt", EncodePicture(4, 4, 4));
  m_fakes.files->Add(u"C:\\pics", u".bmp", EncodePicture(4, 4, 5));
  m_fakes.files->Add(u"C:\\pics", u"e.jpg", EncodePicture(4, 4, 6), 0x01);
  m_fakes.files->Add(u"C:\\pics", u"a.jpg", EncodePicture(4, 4, 1));
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\pics");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  EXPECT_EQ(TakeAll(rotator, 3), (std::vector<std::uint32_t>{2, 1, 2}));
}

TEST_F(RotatorTest, QueuesThreeFromOneOrTwoPictures) {
  MakeFolder(u"C:\\one", {{u"only.png", 7}});
  MakeFolder(u"C:\\two", {{u"a.png", 1}, {u"b.png", 2}});
  ImageRotator rotator(m_fakes.Platform());

  rotator.SetFolder(u"C:\\one");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  ASSERT_TRUE(rotator.WaitForPass());
  EXPECT_EQ(rotator.QueueLength(), 3u);  // never more than three

  rotator.SetFolder(u"C:\\two");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  ASSERT_TRUE(rotator.WaitForPass());
  EXPECT_EQ(TakeAll(rotator, 1), (std::vector<std::uint32_t>{1}));
  // Taking wakes the loader, which tops the queue up again: b, a, b.
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  EXPECT_EQ(TakeAll(rotator, 3), (std::vector<std::uint32_t>{2, 1, 2}));
}

struct RewindCase {
  std::uint32_t nextIndex;
  std::uint32_t expected;
};

class RewindTest : public RotatorTest, public ::testing::WithParamInterface<RewindCase> {};

TEST_P(RewindTest, StepsBackOverTheQueueAndThePictureOnScreen) {
  // Pictures that never finish decoding keep the loader from moving the
  // index while we look at it.
  MakeFolder(u"C:\\pics", {{u"a.png", 1}, {u"b.png", 2}, {u"c.png", 3}, {u"d.png", 4}, {u"e.png", 5}, {u"f.png", 6}});
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\pics");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  ASSERT_TRUE(rotator.WaitForPass());
  m_fakes.decoder->Hold();
  const auto before = m_fakes.decoder->Calls().size();
  rotator.SetNextIndex(GetParam().nextIndex);
  rotator.SetColorKeyEnabled(1, 0);
  EXPECT_EQ(rotator.QueueLength(), 0u);
  // The loader wakes and starts on the file the index names.
  m_fakes.decoder->WaitEntered(static_cast<int>(before) + 1);
  EXPECT_EQ(rotator.NextIndex(), GetParam().expected);
  m_fakes.decoder->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, RewindTest, ::testing::Values(RewindCase{5, 1}, RewindCase{2, 0}));

TEST_F(RotatorTest, ColorKeySwitchWithEmptyQueueKeepsIndexAndDoesNotWait) {
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetNextIndex(4);
  rotator.SetColorKeyEnabled(1, 1);  // would hang here if it waited
  EXPECT_EQ(rotator.NextIndex(), 4u);
}

TEST_F(RotatorTest, ColorKeySwitchReloadsWithTheKey) {
  MakeFolder(u"C:\\pics", {{u"a.png", 0xFF00FF00}});
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetColorKeyColor(0.0f, 1.0f, 0.0f, 1.0f);
  rotator.SetFolder(u"C:\\pics");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  rotator.SetColorKeyEnabled(1, 1);
  EXPECT_GE(rotator.QueueLength(), 1u);                              // the wait ended with a picture queued
  EXPECT_EQ(TakeAll(rotator, 1), (std::vector<std::uint32_t>{0u}));  // keyed out
  EXPECT_EQ(m_fakes.decoder->Calls().back().colorKey, 0xFF00FF00u);
}

TEST_F(RotatorTest, FolderWhereNothingLoadsEndsItsPassAndTheWait) {
  m_fakes.files->AddFolder(u"C:\\broken");
  m_fakes.files->Add(u"C:\\broken", u"a.png", {1, 2, 3});
  m_fakes.files->Add(u"C:\\broken", u"b.jpg", {4, 5});
  MakeFolder(u"C:\\good", {{u"a.png", 1}});
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\good");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  ASSERT_TRUE(rotator.WaitForPass());

  rotator.SetFolder(u"C:\\broken");
  ASSERT_TRUE(rotator.WaitForPass());  // the pass ended
  const std::size_t tries = m_fakes.decoder->Calls().size();
  EXPECT_EQ(rotator.QueueLength(), 0u);
  // Each file was tried once in that pass, not over and over.
  ASSERT_TRUE(rotator.WaitForPass());
  EXPECT_LE(m_fakes.decoder->Calls().size(), tries + 4);  // two files, at most two passes

  // The rewind's wait ends although nothing can load any more.
  rotator.SetFolder(u"C:\\good");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  m_fakes.files->AddFile(u"C:\\good\\a.png", {9});
  rotator.SetColorKeyEnabled(1, 1);
  EXPECT_EQ(rotator.QueueLength(), 0u);
}

TEST_F(RotatorTest, FolderChangeDuringALoadIsNoticedAtTheNextFile) {
  MakeFolder(u"C:\\old", {{u"a.png", 1}, {u"b.png", 2}});
  MakeFolder(u"C:\\new", {{u"c.png", 3}});
  m_fakes.decoder->Hold();
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\old");
  m_fakes.decoder->WaitEntered(1);  // decoding C:\old\a.png
  rotator.SetFolder(u"C:\\new");
  m_fakes.decoder->Release();
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  EXPECT_EQ(TakeAll(rotator, 3), (std::vector<std::uint32_t>{3, 3, 3}));
}

TEST_F(RotatorTest, TooLongFolderIsRefusedAndThePreviousKept) {
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\pics");
  const std::u16string tooLong(260, u'a');
  rotator.SetFolder(tooLong.c_str());
  EXPECT_EQ(rotator.Folder(), u"C:\\pics");
  const std::u16string longest(259, u'b');
  rotator.SetFolder(longest.c_str());
  EXPECT_EQ(rotator.Folder(), longest);
}

TEST_F(RotatorTest, DeviceReleaseDropsTexturesAndRefillsTheSamePictures) {
  MakeFolder(u"C:\\pics", {{u"a.png", 1}, {u"b.png", 2}, {u"c.png", 3}, {u"d.png", 4}});
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\pics");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  // Each texture: made in one frame, filled over the next kParts.
  for (std::uint32_t i = 0; i < 3 * (PictureUpload::kParts + 1); ++i) rotator.PrepareTexture(Device());
  const int made = TexturesMade();
  EXPECT_EQ(made, 3);
  rotator.ReleaseDeviceObjects();
  // The loader decodes a, b, c again; they become textures on the next device.
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  ASSERT_TRUE(rotator.WaitForPass());
  EXPECT_EQ(TakeAll(rotator, 3), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(TexturesMade(), made + 3);
}

// A picture's texture is made (or a spare of its size reused) in one frame
// and filled a band of rows a frame over the next ones; it is taken only once
// complete, with every pixel of the picture.
struct SpareCase {
  const char* name;
  std::uint32_t spareWidth, spareHeight;
  int texturesMadeForTheSecond;
};

class PreparationTest : public RotatorTest, public ::testing::WithParamInterface<SpareCase> {};

TEST_P(PreparationTest, FillsABandAFrameAndReusesASpareOfItsSize) {
  constexpr std::uint32_t kW = 16, kH = 8;
  m_fakes.files->AddFolder(u"C:\\pics");
  m_fakes.files->Add(u"C:\\pics", u"a.png", EncodePicture(kW, kH, 0xFF112233));
  m_fakes.files->Add(u"C:\\pics", u"b.png", EncodePicture(kW, kH, 0xFF445566));
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\pics");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  const int band = static_cast<int>((kH + PictureUpload::kParts - 1) / PictureUpload::kParts);

  rotator.PrepareTexture(Device());
  EXPECT_EQ(TexturesMade(), 1);
  EXPECT_EQ(RowsLocked(), 0) << "the frame that makes a texture fills none of it";
  for (std::uint32_t part = 1; part <= PictureUpload::kParts; ++part) {
    EXPECT_EQ(rotator.TakeNext(), nullptr) << "not complete before its last band";
    const int before = RowsLocked();
    rotator.PrepareTexture(Device());
    EXPECT_LE(RowsLocked() - before, band) << "frame " << part;
  }
  EXPECT_EQ(rotator.QueueLength(), 3u) << "a picture being filled stays queued";
  std::unique_ptr<gfx::Texture> first = rotator.TakeNext();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(layertest::AllPixels(first.get(), 0xFF112233));
  EXPECT_EQ(RowsLocked(), static_cast<int>(kH));

  // The frame hands back the texture the picture replaces.
  std::unique_ptr<gfx::Texture> spare;
  Device().CreateTexture(GetParam().spareWidth, GetParam().spareHeight, 1, gfx::usage::kDynamic, gfx::Format::A8R8G8B8,
                         gfx::Pool::Default, spare);
  ASSERT_NE(spare, nullptr);
  const int spareId = fakes::FakeImageId(spare.get());  // an address may be reused, an id is not
  rotator.Recycle(std::move(spare));
  const int made = TexturesMade();
  std::unique_ptr<gfx::Texture> second = Next(rotator);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TexturesMade() - made, GetParam().texturesMadeForTheSecond);
  EXPECT_EQ(fakes::FakeImageId(second.get()) == spareId, GetParam().texturesMadeForTheSecond == 0);
  EXPECT_TRUE(layertest::AllPixels(second.get(), 0xFF445566));
}

INSTANTIATE_TEST_SUITE_P(Spares, PreparationTest,
                         ::testing::Values(SpareCase{"SameSize", 16, 8, 0}, SpareCase{"OtherSize", 16, 9, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Textures are device objects: a queue emptied on the settings thread leaves
// its textures for the drawing thread to free.
TEST_F(RotatorTest, TexturesOfAnEmptiedQueueAreFreedOnTheDrawingThread) {
  MakeFolder(u"C:\\pics", {{u"a.png", 1}, {u"b.png", 2}, {u"c.png", 3}});
  MakeFolder(u"C:\\other", {});
  ImageRotator rotator(m_fakes.Platform());
  rotator.SetFolder(u"C:\\pics");
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  for (std::uint32_t i = 0; i < 3 * (PictureUpload::kParts + 1); ++i) rotator.PrepareTexture(Device());
  const int live = Gpu().liveObjects;
  ASSERT_EQ(TexturesMade(), 3);
  rotator.SetFolder(u"C:\\other");
  EXPECT_EQ(rotator.QueueLength(), 0u);
  EXPECT_EQ(Gpu().liveObjects, live) << "not freed by the settings thread";
  rotator.PrepareTexture(Device());
  EXPECT_EQ(Gpu().liveObjects, live - 3);
}

// A read or decode cannot be cancelled: a release waits for it at most its
// limit, then leaves it to finish alone on the rotator's shared state, with
// our code pinned, and drops what it decodes.
TEST_F(RotatorTest, ReleaseLeavesALongDecodeToFinishAlone) {
  channeltest::TestLog log;
  MakeFolder(u"C:\\pics", {{u"a.png", 1}, {u"b.png", 2}});
  m_fakes.decoder->Hold();
  auto rotator = std::make_unique<ImageRotator>(m_fakes.Platform());
  rotator->SetFolder(u"C:\\pics");
  m_fakes.decoder->WaitEntered(1);
  // The decode is held until after the release: a release that waited for
  // it would not come back.
  EXPECT_TRUE(ReleaseWithin(rotator, std::chrono::milliseconds(2 * ImageRotator::kStopWaitMs)));
  EXPECT_EQ(*m_fakes.pins, 1) << "the code stays loaded for the load left running";
  EXPECT_EQ(log.Count(kLeftRunning), 1);
  const std::size_t decodes = m_fakes.decoder->Calls().size();
  m_fakes.decoder->Release();
  // The pass ends at once (no further file is decoded) and lets go of the
  // shared services.
  EXPECT_TRUE(Eventually([&] { return m_fakes.decoder.use_count() == 1; }));
  EXPECT_EQ(m_fakes.decoder->Calls().size(), decodes);
}

TEST_F(RotatorTest, ReleaseWaitsForAShortPassAndPinsNothing) {
  channeltest::TestLog log;
  MakeFolder(u"C:\\pics", {{u"a.png", 1}});
  auto rotator = std::make_unique<ImageRotator>(m_fakes.Platform());
  rotator->SetFolder(u"C:\\pics");
  ASSERT_TRUE(Eventually([&] { return rotator->QueueLength() == 3; }));
  rotator->SetFolder(u"C:\\pics");  // a pass under way at the release
  EXPECT_TRUE(ReleaseWithin(rotator, std::chrono::milliseconds(2 * ImageRotator::kStopWaitMs)));
  EXPECT_EQ(*m_fakes.pins, 0);
  EXPECT_EQ(log.Count(kLeftRunning), 0);
  EXPECT_EQ(m_fakes.decoder.use_count(), 1) << "the loader ended with the rotator";
}

}  // namespace
