#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Names, ListingTest,
                         ::testing::Values(ListingCase{u"a.jpg", kArchive, true},
                                           ListingCase{u"b.PNG", kArchive, true},
                                           ListingCase{u"c.jpeg", kArchive, false},
                                           ListingCase{u"d.txt", kArchive, false},
                                           ListingCase{u".bmp", kArchive, false},  // not longer than 4
                                           ListingCase{u"a.jpg", 0x01, false},     // archive bit clear
                                           ListingCase{u"x.tga", kArchive | 0x10, true},
                                           ListingCase{u"photo.tif", kArchive, false},
                                           ListingCase{u"xjpg.dDs", kArchive, true},
                                           ListingCase{u"ab_jpg", kArchive, false}));

class RotatorTest : public layertest::DeviceFixture {
 protected:
  fakes::FakeLayerPlatform m_fakes;

  // A folder with the given pictures (one colour each, 4 x 4).
  void MakeFolder(const std::u16string& folder, const std::vector<std::pair<std::u16string, std::uint32_t>>& pictures) {
    m_fakes.files->AddFolder(folder);
    for (const auto& [name, colour] : pictures) m_fakes.files->Add(folder, name, EncodePicture(4, 4, colour));
  }
  // The colours of the queued pictures, taken in order.
  std::vector<std::uint32_t> TakeAll(ImageRotator& rotator, std::size_t count) {
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < count; ++i) {
      auto texture = rotator.TakeNext(&Device());
      if (!texture) break;
      colours.push_back(layertest::FirstPixel(texture.get()));
    }
    return colours;
  }
};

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
  EXPECT_GE(rotator.QueueLength(), 1u);  // the wait ended with a picture queued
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
  for (int i = 0; i < 3; ++i) rotator.PrepareTexture(Device());
  const int made = TexturesMade();
  EXPECT_EQ(made, 3);
  rotator.ReleaseDeviceObjects();
  // The loader decodes a, b, c again; they become textures on the next device.
  ASSERT_TRUE(Eventually([&] { return rotator.QueueLength() == 3; }));
  ASSERT_TRUE(rotator.WaitForPass());
  EXPECT_EQ(TakeAll(rotator, 3), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(TexturesMade(), made + 3);
}

}  // namespace
