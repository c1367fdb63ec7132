/*
 * Checks the log's text format and the life of its file. The format tests compare returned
 * strings; the file tests write to a real path and read it back through a separate stream. The
 * open log is state shared by the whole process, so the test that opens it closes it again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin/log.h"

namespace {

struct FormatCase {
  std::int64_t time;
  int line;
  const char* message;
  const char* expected;
};

// 2147483648 is 0x80000000, the lowest signed 32-bit value, hence the minus sign.
TEST(LogFormat, PlainLinePrintsLow32BitsOfTimeAsSigned) {
  const FormatCase cases[] = {
      {1767225600, 42, "Starting plugin", "1767225600(42), Starting plugin\n"},
      // 2^31 seconds: the low 32 bits read as a negative number.
      {2147483648LL, 7, "x", "-2147483648(7), x\n"},
      // Above 32 bits only the low half counts.
      {0x1'0000'0005LL, 1, "later", "5(1), later\n"},
      {0, 0, "", "0(0), \n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLogLine(c.time, c.line, c.message), c.expected) << c.message;
  }
}

TEST(LogFormat, ValueLinePadsToEightUpperCaseHexDigits) {
  // 0xABCDEF has six digits, so two zeros go in front.
  EXPECT_EQ(FormatLogLineHex(100, 12, "Plugin object address is", 0xABCDEF),
            "100(12), Plugin object address is 0x00ABCDEF\n");
  EXPECT_EQ(FormatLogLineHex(100, 12, "v", 0), "100(12), v 0x00000000\n");
  EXPECT_EQ(FormatLogLineHex(100, 12, "v", 0xFFFFFFFFu), "100(12), v 0xFFFFFFFF\n");
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogFile, OpenTruncatesOnceAndIgnoresSecondOpen) {
  const std::string path = ::testing::TempDir() + "belumira_log_test.log";
  { std::ofstream(path) << "old contents\n"; }
  LogOpenPath(path.c_str());
  ASSERT_TRUE(LogIsOpen());
  LogLine(3, "first");
  LogOpenPath(path.c_str());  // already open: keeps the one file
  LogLineHex(4, "second", 0x10);
  // Flushed after every line: readable before the close.
  const std::string text = ReadAll(path);
  // The old text is gone but "first" is still there: a second truncation by the repeated open
  // would have wiped it.
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  EXPECT_NE(text.find("(3), first\n"), std::string::npos);
  EXPECT_NE(text.find("(4), second 0x00000010\n"), std::string::npos);
  LogClose();
  EXPECT_FALSE(LogIsOpen());
  // A line written while closed is dropped, not kept for a later open.
  LogLine(5, "dropped while closed");
  EXPECT_EQ(ReadAll(path).find("dropped"), std::string::npos);
  std::remove(path.c_str());
}

TEST(LogFile, UnopenableFileLeavesLogClosed) {
  LogOpenPath("/nonexistent-folder/sub/log.log");
  EXPECT_FALSE(LogIsOpen());
  LogLine(1, "no crash");
}

}  // namespace
