// The rules a guest's text meets: length as the plug-in counts it, the
// rate limit, the word list, approval on and off.
#include <gtest/gtest.h>

#include <string>

#include "tools/web/moderation.h"
#include "tools/web/screen_text.h"

namespace belumira {
namespace {

// The count is of copies of s, not of bytes: Repeat("\xC3\xA9", 255) is 510 bytes long. That lets
// the boundary cases below reach the same byte limit with characters of different widths.
std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// One text and what preparing it must yield. The prepared text is compared only when no problem is
// expected, so the refused rows leave it empty, and that says nothing about what a refused text
// holds afterwards.
struct TextCase {
  const char* name;
  std::string text;
  TextProblem problem;
  std::string prepared;
};

class ScreenTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ScreenTextTest, PreparesAndChecks) {
  // A copy, because PrepareScreenText changes its argument in place and the parameter is const.
  // The same variable is then compared with the prepared text.
  std::string t = GetParam().text;
  EXPECT_EQ(PrepareScreenText(t), GetParam().problem);
  if (GetParam().problem == TextProblem::None) EXPECT_EQ(t, GetParam().prepared);
}

// 510 bytes of UTF-8 fit one pipe message with its type byte; the count is
// of bytes, so two-, three- and four-byte characters reach it sooner.
INSTANTIATE_TEST_SUITE_P(
    Boundary, ScreenTextTest,
    ::testing::Values(TextCase{"ascii510", Repeat("a", 510), TextProblem::None, Repeat("a", 510)},
                      TextCase{"ascii511", Repeat("a", 511), TextProblem::TooLong, ""},
                      TextCase{"twoByte255", Repeat("\xC3\xA9", 255), TextProblem::None, Repeat("\xC3\xA9", 255)},
                      TextCase{"twoByte256", Repeat("\xC3\xA9", 256), TextProblem::TooLong, ""},
                      TextCase{"threeByte170", Repeat("\xE2\x82\xAC", 170), TextProblem::None,
                               Repeat("\xE2\x82\xAC", 170)},
                      TextCase{"threeByte170PlusA", Repeat("\xE2\x82\xAC", 170) + "a", TextProblem::TooLong, ""},
                      TextCase{"ascii508PlusTwoByte", Repeat("a", 508) + "\xC3\xA9", TextProblem::None,
                               Repeat("a", 508) + "\xC3\xA9"},
                      TextCase{"ascii509PlusTwoByte", Repeat("a", 509) + "\xC3\xA9", TextProblem::TooLong, ""},
                      TextCase{"emoji127PlusTwo", Repeat("\xF0\x9F\x8E\x89", 127) + "ab", TextProblem::None,
                               Repeat("\xF0\x9F\x8E\x89", 127) + "ab"},
                      TextCase{"emoji128", Repeat("\xF0\x9F\x8E\x89", 128), TextProblem::TooLong, ""},
                      // Spaces around are trimmed before counting; line breaks become spaces.
                      TextCase{"trimmedToFit", "  " + Repeat("a", 510) + "  ", TextProblem::None, Repeat("a", 510)},
                      TextCase{"lineBreaks", "one\r\ntwo\tthree", TextProblem::None, "one  two three"},
                      TextCase{"empty", "", TextProblem::Empty, ""},
                      TextCase{"blank", " \n\t ", TextProblem::Empty, ""},
                      TextCase{"zeroByte", std::string("ab\0cd", 5), TextProblem::ZeroByte, ""},
                      TextCase{"loneContinuation", "a\x80", TextProblem::NotUtf8, ""},
                      TextCase{"cutSequence", "a\xE2\x82", TextProblem::NotUtf8, ""},
                      TextCase{"overlong", "\xC0\xAF", TextProblem::NotUtf8, ""},
                      TextCase{"surrogate", "\xED\xA0\x80", TextProblem::NotUtf8, ""}),
    [](const ::testing::TestParamInfo<TextCase>& i) { return i.param.name; });

// One call to Judge and its expected answer. The time is the test's own number of seconds, so no
// case has to sleep. The text is a C string and would end at its first zero byte, which is why the
// zero byte case is in the other table, where the text is a std::string.
struct Submission {
  double at;
  const char* guest;
  const char* text;
  Moderator::Verdict verdict;
  bool rateLimited;
};

// Settings and the submissions judged under them, in the order written. A row can depend on the
// ones before it: moving or removing an accepted text in a rate case changes what later rows
// should expect.
struct RuleCase {
  const char* name;
  ModerationSettings settings;
  std::vector<Submission> submissions;
};

class ModeratorTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ModeratorTest, Judges) {
  // One moderator serves all submissions of a case, so the texts already counted against a guest
  // carry over from row to row. Each case starts with a new one, so nothing leaks between cases.
  Moderator m;
  m.SetSettings(GetParam().settings);
  int i = 0;
  for (const Submission& s : GetParam().submissions) {
    std::string text = s.text;
    const Moderator::Decision d = m.Judge(s.guest, text, s.at);
    // These checks don't stop the loop, so later submissions are still judged after a mismatch.
    // The index in the message counts from 0; look at the lowest one first, as a wrong verdict
    // there can upset the rate count for the rest.
    EXPECT_EQ(d.verdict, s.verdict) << "submission " << i;
    EXPECT_EQ(d.rateLimited, s.rateLimited) << "submission " << i;
    ++i;
  }
}

// A count of 0 means no rate limit, whatever the seconds are: noLimitWhenZero passes 0 and 60 and
// gets three texts through at the same instant. Leaving out the words gives an empty list, which
// holds nothing.
ModerationSettings Rules(bool approval, int count, int seconds, std::vector<std::string> words = {}) {
  ModerationSettings s;
  s.approval = approval;
  s.rateCount = count;
  s.rateSeconds = seconds;
  s.words = std::move(words);
  return s;
}

using V = Moderator::Verdict;

// In rateLimit the texts taken at 0 and 1 fill the window, so 9.9 is refused. At 10 the text from
// 0 is exactly 10 s old and no longer counts, so the text is taken. At 10.5 those from 1 and 10
// count and it is refused; at 11 only the one from 10 is left. Had the refusal at 9.9 counted, the
// text at 10 would have been refused too. In wordListWithApproval a listed word gives Hold rather
// than Wait, so the word list outranks approval.
INSTANTIATE_TEST_SUITE_P(
    Rules, ModeratorTest,
    ::testing::Values(
        RuleCase{"approvalOnWaits", Rules(true, 0, 0), {{0, "a", "hello", V::Wait, false}}},
        RuleCase{"approvalOffShows", Rules(false, 0, 0), {{0, "a", "hello", V::Show, false}}},
        // Two per 10 s: the third within the window is refused, one at the
        // window's end is taken again; another guest has a rate of its own.
        RuleCase{"rateLimit",
                 Rules(false, 2, 10),
                 {{0, "a", "1", V::Show, false},
                  {1, "a", "2", V::Show, false},
                  {9.9, "a", "3", V::Refuse, true},
                  {5, "b", "other guest", V::Show, false},
                  {10, "a", "4", V::Show, false},
                  {10.5, "a", "5", V::Refuse, true},
                  {11, "a", "6", V::Show, false}}},
        // A refused text does not count against the guest.
        RuleCase{"refusedDoesNotCount",
                 Rules(true, 1, 60),
                 {{0, "a", "   ", V::Refuse, false}, {1, "a", "real", V::Wait, false}, {2, "a", "x", V::Refuse, true}}},
        RuleCase{"noLimitWhenZero",
                 Rules(true, 0, 60),
                 {{0, "a", "1", V::Wait, false}, {0, "a", "2", V::Wait, false}, {0, "a", "3", V::Wait, false}}},
        // Listed words hold a text even with approval off: whole words,
        // any ASCII case, phrases too; a word inside a longer word is not one.
        RuleCase{"wordList",
                 Rules(false, 0, 0, {"spam", "buy now", "caf\xC3\xA9"}),
                 {{0, "a", "no SPAM please", V::Hold, false},
                  {0, "a", "spam", V::Hold, false},
                  {0, "a", "Buy Now!", V::Hold, false},
                  {0, "a", "spammer here", V::Show, false},
                  {0, "a", "antispam", V::Show, false},
                  {0, "a", "le caf\xC3\xA9.", V::Hold, false},
                  {0, "a", "caf\xC3\xA9s", V::Show, false},
                  {0, "a", "buy it now", V::Show, false}}},
        RuleCase{"wordListWithApproval",
                 Rules(true, 0, 0, {"spam"}),
                 {{0, "a", "spam", V::Hold, false}, {0, "a", "ham", V::Wait, false}}},
        RuleCase{"emptyRefused", Rules(false, 0, 0), {{0, "a", "", V::Refuse, false}}}),
    [](const ::testing::TestParamInfo<RuleCase>& i) { return i.param.name; });

// The table checks only the verdict and the rate flag; this covers the fields that tell why. With
// the rate count at 0, the second call at the same time is not refused for coming too soon.
TEST(ModeratorTest, ReportsTheProblemAndTheWord) {
  Moderator m;
  m.SetSettings(Rules(false, 0, 0, {"spam"}));
  // One byte over the 510 that fit, so the length alone is the problem.
  std::string long_text(511, 'x');
  EXPECT_EQ(m.Judge("a", long_text, 0).problem, TextProblem::TooLong);
  std::string held = "Spam!";
  // The word comes back as the list spells it, not as the guest typed it: "Spam!" reports "spam".
  EXPECT_EQ(m.Judge("a", held, 0).word, "spam");
}

}  // namespace
}  // namespace belumira
