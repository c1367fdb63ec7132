// The grabber callback's work with a fake grabber and plain-memory pictures:
// the format hand-off at the first sample, the rows of every later one, the
// mirroring, the checks on formats and sample lengths, and the callback's
// QueryInterface rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/callback_identity.h"
#include "capture/sample_hand_off.h"
#include "fake_capture_graph.h"

namespace {

using namespace belumira;

using belumira::FormatCheck;
using belumira::SampleHandOff;

// Drives SampleHandOff the way a grabber callback would, but with headers and pixel rows built in
// memory. A test's header goes through VideoInfo and ReadVideoInfoFormat into OnFirstSample, and
// OnSample then takes the pixel rows. What comes out lands in the Received record, which OnFormat
// and OnSample reach through g_received, while the picture side is watched through the GraphWorld
// counters. A format has to be accepted before rows are delivered, so the tests that expect rows
// call First beforehand. The last test stands apart and checks the interface query rules with a
// bare reference counter.
CaptureFormat Format(std::int32_t w, std::int32_t h, std::uint16_t bits = 24) {
  CaptureFormat f;
  f.size = 40;
  f.width = w;
  f.height = h;
  f.planes = 1;
  f.bitCount = bits;
  return f;
}

// A VIDEOINFOHEADER block as the grabber hands it: 48 bytes, then the header.
std::vector<std::uint8_t> VideoInfo(const CaptureFormat& f) {
  // 88 is the 48 bytes ahead of the header plus the header's own 40, so the copy below ends
  // exactly at the block's end.
  std::vector<std::uint8_t> block(88, 0);
  std::memcpy(block.data() + 48, &f, sizeof f);
  return block;
}

// Pixel (x, y) of a sample is (x, y, 7) as blue, green, red.
std::vector<std::uint8_t> Sample(std::int32_t w, std::int32_t h, std::size_t stride) {
  // Zero-filled, so the padding at the end of each row stays 0 when the stride is wider than the
  // pixels.
  std::vector<std::uint8_t> s(stride * static_cast<std::size_t>(h), 0);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      // The cast wraps at 256: in a 642-pixel row, column 256 has blue 0 again. At the 161 by 6 of
      // the mirroring test every pixel is still distinct.
      s[y * stride + x * 3] = static_cast<std::uint8_t>(x);
      s[y * stride + x * 3 + 1] = static_cast<std::uint8_t>(y);
      s[y * stride + x * 3 + 2] = 7;
    }
  return s;
}

// What the two callbacks saw last and how often each ran; a fresh one comes with each test's
// fixture.
struct Received {
  int formats = 0;
  int samples = 0;
  std::uint32_t formatLength = 0;
  CaptureFormat format;
  std::vector<std::uint8_t> rows;
  // Starts at a value the fixture never passes, so finding 5 here proves that a callback delivered
  // it.
  std::int32_t userData = -1;
};

// The callbacks have no context word: they find the test's record here.
Received* g_received = nullptr;

void OnFormat(std::int32_t userData, std::uint32_t length, const void* header) {
  Received* r = g_received;
  ++r->formats;
  r->formatLength = length;
  r->userData = userData;
  // Copies a whole header whatever the length says: the length is the number given to
  // OnFirstSample (48 or 1000 here), not the header's size.
  std::memcpy(&r->format, header, sizeof r->format);
}

void OnSample(std::int32_t userData, const std::uint8_t* rows, std::uint32_t bytes) {
  Received* r = g_received;
  ++r->samples;
  r->userData = userData;
  // Kept as a copy, so the test can still compare the bytes after the callback has returned.
  r->rows.assign(rows, rows + bytes);
}

// Wires a SampleHandOff to the recording callbacks, the user data 5, the flip value and the fake
// graph's picture maker. Only one such fixture can be alive at a time, since the callbacks find
// its record through a global.
class HandOff : public testing::Test {
 protected:
  HandOff()
      : graph(world), handOff(CaptureCallbacks{&OnFormat, &OnSample}, 5, flip, [this](std::int32_t w, std::int32_t h) {
          return graph.MakePicture(w, h);
        }) {
    g_received = &received;
  }
  // Cleared because the record dies with the fixture and the global would otherwise point at a
  // dead object.
  ~HandOff() override { g_received = nullptr; }
  // The first sample with this header, read through the format check.
  belumira::CaptureResult First(const CaptureFormat& header, std::uint32_t length = 1000) {
    const auto block = VideoInfo(header);
    CaptureFormat read;
    const FormatCheck check = belumira::ReadVideoInfoFormat(true, block.data(), block.size(), read);
    return handOff.OnFirstSample(check, read, length);
  }

  Received received;
  std::atomic<std::int32_t> flip{0};
  capturetest::GraphWorld world;
  capturetest::FakeCaptureGraph graph;
  // Declared last so that flip, world and graph exist before it is built and outlive it; the
  // pictures made for it hold a reference to world.lockFails.
  SampleHandOff handOff;
};

TEST_F(HandOff, TheFirstSampleBringsOnlyTheFormatWithItsHeightPositive) {
  ASSERT_EQ(First(Format(4, -3), 48), 0);
  EXPECT_EQ(received.formats, 1);
  EXPECT_EQ(received.samples, 0);
  EXPECT_EQ(received.format.height, 3);
  EXPECT_EQ(received.format.width, 4);
  EXPECT_EQ(received.formatLength, 48u);
  EXPECT_EQ(received.userData, 5);
  // Four pixels take 12 bytes, already a multiple of four, so there is no padding and the whole
  // buffer can be compared below.
  const auto s = Sample(4, 3, 12);
  ASSERT_EQ(handOff.OnSample(s.data(), s.size()), 0);
  EXPECT_EQ(received.formats, 1);
  EXPECT_EQ(received.samples, 1);
  EXPECT_EQ(received.rows, s);
  EXPECT_EQ(world.pictures, 1);  // made once, at the first sample
}

TEST_F(HandOff, OddWidthsKeepTheDibStride) {
  // Strides round up to four bytes: 161 pixels are 483 bytes and give 484, 642 pixels are 1926
  // bytes and give 1928.
  for (const auto& [width, stride] : {std::pair<std::int32_t, std::size_t>{161, 484}, {642, 1928}}) {
    // Without the reset the second width would not count as a first sample and its format would
    // not be taken.
    handOff.Reset();
    ASSERT_EQ(First(Format(width, 5)), 0);
    const auto s = Sample(width, 5, stride);
    ASSERT_EQ(handOff.OnSample(s.data(), s.size()), 0);
    ASSERT_EQ(received.rows.size(), stride * 5) << width;
    EXPECT_EQ(world.lastPicture->stride, stride);
    // Row y of the hand-over starts y x stride bytes in (the padding after
    // each row's pixels is the picture's own).
    for (std::size_t y = 0; y < 5; ++y)
      EXPECT_TRUE(
          std::equal(s.begin() + y * stride, s.begin() + y * stride + width * 3, received.rows.begin() + y * stride))
          << width << " row " << y;
  }
}

// A flip value and the two reversals it is expected to cause.
struct FlipCase {
  std::int32_t flip;
  bool rowsReversed;
  bool pixelsReversed;
};

class Mirroring : public HandOff, public testing::WithParamInterface<FlipCase> {};

TEST_P(Mirroring, RowsAndPixelsAreReversedAsTheFlipSays) {
  const FlipCase c = GetParam();
  const std::int32_t w = 161, h = 6;
  const std::size_t stride = 484;
  // Set after the hand-off was built, so this also shows that a later change of the flip is picked
  // up.
  flip = c.flip;
  ASSERT_EQ(First(Format(w, h)), 0);
  const auto s = Sample(w, h, stride);
  ASSERT_EQ(handOff.OnSample(s.data(), s.size()), 0);
  ASSERT_EQ(received.rows.size(), s.size());
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      // Finds the source pixel for an output pixel. With both reversals, output (0, 0) comes from
      // source (160, 5).
      const std::int32_t sx = c.pixelsReversed ? w - 1 - x : x, sy = c.rowsReversed ? h - 1 - y : y;
      for (int b = 0; b < 3; ++b)
        ASSERT_EQ(received.rows[y * stride + x * 3 + b], s[sy * stride + sx * 3 + b]) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Flips, Mirroring,
                         testing::Values(FlipCase{0, false, false}, FlipCase{4, false, true}, FlipCase{6, true, false},
                                         FlipCase{2, true, true}));

TEST_F(HandOff, AShortSampleIsDropped) {
  ASSERT_EQ(First(Format(161, 4)), 0);
  const auto s = Sample(161, 4, 484);
  // One byte under the 1936 that four rows of 484 need. The answer is still 0: a dropped sample is
  // not reported as an error.
  EXPECT_EQ(handOff.OnSample(s.data(), s.size() - 1), 0);
  EXPECT_EQ(received.samples, 0);
  EXPECT_EQ(world.lastPicture->locks, 0);  // not even copied into the picture
  EXPECT_EQ(handOff.OnSample(nullptr, s.size()), 0);
  EXPECT_EQ(received.samples, 0);
}

// One header or block that must be refused, with the check result that names the reason.
struct RefusedCase {
  const char* name;
  bool isVideoInfo;
  std::size_t blockSize;
  CaptureFormat header;
  FormatCheck expected;
};

class RefusedFormat : public HandOff, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFormat, KeepsWaitingForAUsableFirstSample) {
  const RefusedCase& c = GetParam();
  auto block = VideoInfo(c.header);
  // Cuts the block to the case's length, so the format check sees a truncated block where the size
  // is below 88.
  block.resize(c.blockSize);
  CaptureFormat read = Format(1, 1);
  const FormatCheck check = belumira::ReadVideoInfoFormat(c.isVideoInfo, block.data(), block.size(), read);
  EXPECT_EQ(check, c.expected);
  EXPECT_EQ(read.width, 1);  // nothing was read into it
  // Failure codes are negative here, so this asks for any failure rather than a particular one.
  EXPECT_LT(handOff.OnFirstSample(check, read, 100), 0);
  // Still waiting for a first sample, which lets a later good one bring the format.
  EXPECT_TRUE(handOff.First());
  EXPECT_EQ(received.formats, 0);
  EXPECT_EQ(world.pictures, 0);
}

// The limits are tested one step outside: 87 bytes against the 88 needed, and 4097 against the
// accepted 4096. The negative height shows that its magnitude is what counts.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFormat,
    testing::Values(RefusedCase{"videoInfo2", false, 88, Format(640, 480), FormatCheck::NotVideoInfo},
                    RefusedCase{"shortBlock", true, 87, Format(640, 480), FormatCheck::ShortBlock},
                    RefusedCase{"headerOnly", true, 40, Format(640, 480), FormatCheck::ShortBlock},
                    RefusedCase{"tooWide", true, 88, Format(4097, 480), FormatCheck::BadSize},
                    RefusedCase{"tooTall", true, 88, Format(640, -4097), FormatCheck::BadSize},
                    RefusedCase{"zeroWidth", true, 88, Format(0, 480), FormatCheck::BadSize},
                    RefusedCase{"thirtyTwoBits", true, 88, Format(640, 480, 32), FormatCheck::BadBitCount}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(HandOff, TheLargestSideIsTaken) {
  EXPECT_EQ(First(Format(4096, 2)), 0);
  EXPECT_EQ(received.format.width, 4096);
}

TEST_F(HandOff, NoPictureMemoryDelaysTheFormat) {
  world.noPicture = true;
  EXPECT_EQ(First(Format(8, 8)), belumira::kCaptureOutOfMemory);
  EXPECT_TRUE(handOff.First());
  world.noPicture = false;
  // The retry succeeds, and the count of one below proves that the failed attempt reported no
  // format.
  EXPECT_EQ(First(Format(8, 8)), 0);
  EXPECT_EQ(received.formats, 1);
}

TEST_F(HandOff, ALockFailureDropsTheSample) {
  ASSERT_EQ(First(Format(8, 2)), 0);
  // The picture already exists at this point; it sees the change because it holds a reference to
  // this flag.
  world.lockFails = true;
  const auto s = Sample(8, 2, 24);
  EXPECT_EQ(handOff.OnSample(s.data(), s.size()), belumira::kCaptureLockViolation);
  EXPECT_EQ(received.samples, 0);
}

TEST_F(HandOff, ResetMakesTheNextSampleAFirstOneAndDropsThePicture) {
  ASSERT_EQ(First(Format(8, 2)), 0);
  handOff.Reset();
  EXPECT_TRUE(handOff.First());
  EXPECT_FALSE(handOff.HasPicture());
  const auto s = Sample(8, 2, 24);
  // Rows arriving before a new format are ignored with a success code, not treated as an error.
  EXPECT_EQ(handOff.OnSample(s.data(), s.size()), 0);
  EXPECT_EQ(received.samples, 0);
}

struct AddRefCount {
  int count = 0;
};

TEST(CallbackIdentity, AnswersOnlyItsTwoInterfaces) {
  AddRefCount self;
  const auto addRef = [](void* p) { ++static_cast<AddRefCount*>(p)->count; };
  // A non-null start value, so the check after the successful query shows that the pointer was
  // really written.
  void* out = &out;
  EXPECT_EQ(belumira::AnswerCallbackQuery(belumira::kIidSampleGrabberCB, nullptr, &self, addRef),
            belumira::kCapturePointer);
  EXPECT_EQ(belumira::AnswerCallbackQuery(belumira::kIidSampleGrabberCB, &out, &self, addRef), 0);
  EXPECT_EQ(out, &self);
  EXPECT_EQ(belumira::AnswerCallbackQuery(belumira::kIidUnknown, &out, &self, addRef), 0);
  EXPECT_EQ(self.count, 2);
  // Any other id, even one differing in a single byte: E_NOINTERFACE, out untouched.
  for (int byte = 0; byte < 16; ++byte) {
    belumira::InterfaceId other = belumira::kIidSampleGrabberCB;
    // Flips the lowest bit of one byte, giving 16 ids that each miss the real one by a single bit.
    reinterpret_cast<std::uint8_t*>(&other)[byte] ^= 0x01;
    void* untouched = &untouched;
    EXPECT_EQ(belumira::AnswerCallbackQuery(other, &untouched, &self, addRef), belumira::kCaptureNoInterface);
    EXPECT_EQ(untouched, &untouched);
  }
  // Still the two references of the successful queries: neither the null-pointer call nor the
  // refused ids added one.
  EXPECT_EQ(self.count, 2);
}

}  // namespace
