// The harness's own logic, which every scenario check rests on: a check that
// reads lines wrongly or measures colours wrongly would pass or fail for
// the wrong reason.
#include <gtest/gtest.h>

#include <set>

#include "tools/host/frame_timing.h"
#include "tools/host/host_error.h"
#include "tools/host/log_matcher.h"
#include "tools/host/script_lexer.h"
#include "tools/host/snapshot.h"
#include "tools/host/test_picture.h"

using namespace belumira;

namespace {

using Words = std::vector<std::string>;

struct LexCase {
  const char* line;
  Words words;
};

TEST(ScriptLexer, SplitsWordsQuotesAndComments) {
  // A # starts a comment only outside quotes but needs no space before it: c#d leaves c. Quotes
  // group text without ending the word, so pre"mid dle"post is one word, and an empty pair still
  // gives one empty word. Inside quotes a backslash escapes a quote or another backslash and
  // otherwise stays, which is why C:\dir\x.exe keeps its separators.
  const LexCase cases[] = {
      {"", {}},
      {"   # only a comment", {}},
      {"frames 10 fps 30", {"frames", "10", "fps", "30"}},
      {"\tload\twrong-class  3 ", {"load", "wrong-class", "3"}},
      {"echo \"two words\" # note", {"echo", "two words"}},
      {"expect-log \"a # b\" c#d", {"expect-log", "a # b", "c"}},
      {R"(run "\"C:\dir\x.exe\" --text \"hi\"" 3)", {"run", R"("C:\dir\x.exe" --text "hi")", "3"}},
      {R"(echo "a\\b")", {"echo", R"(a\b)"}},
      {R"(echo pre"mid dle"post)", {"echo", "premid dlepost"}},
      {"echo \"\"", {"echo", ""}},
  };
  for (const LexCase& c : cases) EXPECT_EQ(SplitScriptLine(c.line), c.words) << c.line;
}

TEST(ScriptLexer, UnclosedQuoteIsAnError) {
  EXPECT_THROW(SplitScriptLine("echo \"open"), HostError);
  // The backslash makes the last quote part of the text, so the opening one has no partner.
  EXPECT_THROW(SplitScriptLine(R"(echo "ends in \")"), HostError);
}

TEST(ScriptLexer, ExpandsKnownVariablesOnly) {
  const std::map<std::string, std::string> vars = {{"OUT", "Z:\\out"}, {"N", "7"}};
  EXPECT_EQ(ExpandVariables("${OUT}\\a.png", vars), "Z:\\out\\a.png");
  EXPECT_EQ(ExpandVariables("x${N}y${N}", vars), "x7y7");
  // A $ without a brace right after it is plain text, and so is a bare {}.
  EXPECT_EQ(ExpandVariables("no vars $ here {}", vars), "no vars $ here {}");
  EXPECT_THROW(ExpandVariables("${MISSING}", vars), HostError);
  EXPECT_THROW(ExpandVariables("${OUT", vars), HostError);
}

TEST(TestPicture, FillAgreesWithColourAtEveryPixel) {
  // The pitch is four pixels wider than the picture, so a Fill that stepped from row to row by the
  // width would put every row after the first in the wrong place.
  constexpr int w = 96, h = 54, pitch = 100;
  for (std::uint64_t frame : {0ull, 5ull, 1000ull}) {
    std::vector<std::uint32_t> pixels(pitch * h, 0);
    testpicture::Fill(pixels.data(), pitch, w, h, frame);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(pixels[y * pitch + x], 0xFF000000u | testpicture::ColourAt(x, y, w, h, frame))
            << x << "," << y << " frame " << frame;
  }
}

TEST(TestPicture, DocumentedLayoutAt1280x720) {
  // The numbers the scenarios' pixel checks are written with.
  EXPECT_EQ(testpicture::ColourAt(0, 0, 1280, 720, 0), 0xFFFFFFu);
  // Eight bars share the width, 1280 / 8 = 160 pixels each, so x 641 lies in the fifth. Row 479 is
  // the last of the bars and row 480 the first of the band.
  EXPECT_EQ(testpicture::ColourAt(4 * 160 + 1, 479, 1280, 720, 0), 0xFF0000u);
  EXPECT_EQ(testpicture::ColourAt(1279, 100, 1280, 720, 0), 0x808080u);
  EXPECT_EQ(testpicture::ColourAt(1279, 480, 1280, 720, 0), 0x202020u);
  const testpicture::Rect s = testpicture::SquareRect(1280, 720, 9);
  EXPECT_EQ(s.left, 72);
  EXPECT_EQ(s.top, 540);
  EXPECT_EQ(s.width, 120);
  // The left edge wraps at 1280 - 120 = 1160, where the square would touch the right edge. 8 * 145
  // is exactly 1160, so here it is back at 0.
  EXPECT_EQ(testpicture::SquareRect(1280, 720, 145).left, (8 * 145) % 1160);
  EXPECT_EQ(testpicture::ColourAt(72, 540, 1280, 720, 9), 0xFFFFFFu);
  EXPECT_EQ(testpicture::ColourAt(71, 540, 1280, 720, 9), 0x202020u);
}

TEST(TestPicture, NeverMagentaSoTheClearColourStandsOut) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < 54; ++y)
    for (int x = 0; x < 96; ++x) colours.insert(testpicture::ColourAt(x, y, 96, 54, 3));
  EXPECT_EQ(colours.count(0xFF00FFu), 0u);
  EXPECT_EQ(colours.size(), 9u);  // eight bars and the band (the square is white like the first bar)
}

struct TimingCase {
  std::vector<double> samples;
  double median;
  double p99;
};

TEST(FrameTiming, MedianAndNearestRankP99) {
  std::vector<double> hundred;
  // Filled from high to low, so the summary cannot rely on samples arriving in order.
  for (int i = 100; i >= 1; --i) hundred.push_back(i);
  std::vector<double> twoHundred;
  for (int i = 1; i <= 200; ++i) twoHundred.push_back(i);
  // An even count takes the mean of the middle two, (2 + 3) / 2 = 2.5. The p99 is one of the
  // samples, not an interpolation: its rank is 0.99 * n rounded up, so 99 of 100, 198 of 200, and
  // the largest when there are only a few.
  const TimingCase cases[] = {
      {{5}, 5, 5}, {{3, 1, 2}, 2, 3}, {{4, 1, 3, 2}, 2.5, 4}, {hundred, 50.5, 99}, {twoHundred, 100.5, 198},
  };
  for (const TimingCase& c : cases) {
    const TimingSummary s = Summarise(c.samples);
    EXPECT_EQ(s.count, c.samples.size());
    EXPECT_DOUBLE_EQ(s.medianUs, c.median);
    EXPECT_DOUBLE_EQ(s.p99Us, c.p99);
  }
}

TEST(FrameTiming, EachReportCoversTheFramesSinceTheLastOne) {
  FrameTiming t;
  t.Add(10);
  t.Add(30);
  EXPECT_EQ(t.TakeSummary().count, 2u);
  t.Add(7);
  const TimingSummary s = t.TakeSummary();
  EXPECT_EQ(s.count, 1u);
  EXPECT_DOUBLE_EQ(s.medianUs, 7);
  EXPECT_EQ(t.TakeSummary().count, 0u);
}

// The prefix is a number, which may be negative, a number in brackets, a comma and a space. Text
// that breaks this shape, like the x in 12(x), comes back whole.
TEST(LogMatcher, StripsTheTimeAndLinePrefix) {
  EXPECT_EQ(StripLogPrefix("1766419200(42), Starting plugin\n"), "Starting plugin");
  EXPECT_EQ(StripLogPrefix("-5(7), Plugin closed\r\n"), "Plugin closed");
  EXPECT_EQ(StripLogPrefix("12(3), Plugin object address is 0x0AB0C0D0"), "Plugin object address is 0x0AB0C0D0");
  EXPECT_EQ(StripLogPrefix("no prefix here"), "no prefix here");
  EXPECT_EQ(StripLogPrefix("12(x), odd"), "12(x), odd");
}

// A value of eight hex digits may follow the expected message, but one of four may not, nor may
// further words. Case counts.
TEST(LogMatcher, MessageOrWithOneHexValue) {
  EXPECT_TRUE(LogMessageMatches("Plugin closed", "Plugin closed"));
  EXPECT_TRUE(LogMessageMatches("Plugin object address is 0x0AB0C0D0", "Plugin object address is"));
  EXPECT_FALSE(LogMessageMatches("Plugin object address is 0x0AB0", "Plugin object address is"));
  EXPECT_FALSE(LogMessageMatches("Starting plugin video fx", "Starting plugin"));
  EXPECT_FALSE(LogMessageMatches("plugin closed", "Plugin closed"));
}

TEST(LogMatcher, FindsMessagesInOrderOnly) {
  const std::vector<std::string> log = {"a", "b", "x 0x00000001", "c", "b"};
  // The result is the index of the first expected message not found, or the size of the list when
  // all are found, 3 here. Each log line serves one message and the search goes on after it, so
  // with {"a", "a"} the second is missing at index 1.
  EXPECT_EQ(FirstMissingInOrder(log, {"a", "x", "c"}), 3u);
  EXPECT_EQ(FirstMissingInOrder(log, {"b", "b"}), 2u);
  EXPECT_EQ(FirstMissingInOrder(log, {"c", "a"}), 1u);
  EXPECT_EQ(FirstMissingInOrder(log, {"a", "a"}), 1u);
  EXPECT_EQ(FirstMissingInOrder({}, {"a"}), 0u);
}

TEST(Snapshot, MeanOfARegionAndItsBounds) {
  // 4x2: left half red, right half blue; one green pixel at (3,1).
  std::vector<std::uint32_t> px = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 0x00FF00};
  const Snapshot s("s", 4, 2, px, 0);
  const Rgb all = s.Mean(0, 0, 4, 2);
  EXPECT_DOUBLE_EQ(all.r, 4 * 255.0 / 8);
  EXPECT_DOUBLE_EQ(all.g, 255.0 / 8);
  EXPECT_DOUBLE_EQ(all.b, 3 * 255.0 / 8);
  EXPECT_TRUE(WithinTolerance(s.At(3, 1), ParseRgbHex("00FF00"), 0));
  EXPECT_TRUE(WithinTolerance(s.Mean(0, 0, 2, 2), ParseRgbHex("ff0000"), 0));
  // One red and one blue pixel average to 127.5 in both channels. That is 127.5 away from pure
  // red, beyond the tolerance of 100.
  EXPECT_FALSE(WithinTolerance(s.Mean(1, 0, 2, 1), ParseRgbHex("FF0000"), 100));
  EXPECT_THROW(s.Mean(3, 0, 2, 1), HostError);
  EXPECT_THROW(s.Mean(0, 0, 0, 1), HostError);
  EXPECT_THROW(s.At(0, 2), HostError);
  EXPECT_THROW(Snapshot().At(0, 0), HostError);
}

TEST(Snapshot, ColoursAreSixHexDigits) {
  EXPECT_THROW(ParseRgbHex("FFF"), HostError);
  // This has six characters, so a check of the length alone would take it; the x is what makes it
  // fail.
  EXPECT_THROW(ParseRgbHex("0xFF00"), HostError);
  EXPECT_THROW(ParseRgbHex("GG0000"), HostError);
  const Rgb c = ParseRgbHex("1A2b3C");
  EXPECT_EQ(c.r, 0x1A);
  EXPECT_EQ(c.g, 0x2B);
  EXPECT_EQ(c.b, 0x3C);
}

}  // namespace
