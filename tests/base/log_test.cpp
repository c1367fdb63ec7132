#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "support/temp_path.h"

using namespace belumira;

namespace {

struct FormatCase {
  std::int64_t time;
  int line;
  const char* message;
  const char* expected;
};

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

// Runs in a fresh process (death-test style "threadsafe" re-executes the
// program), since only the first opening in a process truncates.
TEST(LogFileDeathTest, FirstOpenTruncatesAndASecondOpenKeepsTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = testsupport::UniqueTempPath("belumira_log_truncate.log");
  { std::ofstream(path) << "old contents\n"; }
  EXPECT_EXIT(
      {
        LogOpenPath(path.c_str());
        if (!LogIsOpen()) std::exit(2);
        LogLine(3, "first");
        LogOpenPath(path.c_str());  // already open: keeps the one file
        LogLineHex(4, "second", 0x10);
        // Flushed after every line: readable before the close.
        const std::string text = ReadAll(path);
        LogClose();
        LogLine(5, "dropped while closed");
        const bool ok = text.find("old contents") == std::string::npos &&
                        text.find("(3), first\n") != std::string::npos &&
                        text.find("(4), second 0x00000010\n") != std::string::npos &&
                        ReadAll(path).find("dropped") == std::string::npos;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(path.c_str());
}

TEST(LogFile, ReopeningAfterCloseKeepsTheTrace) {
  const std::string path = testsupport::UniqueTempPath("belumira_log_reopen.log");
  LogOpenPath(path.c_str());
  LogLine(1, "before close");
  LogClose();
  // As a thread attaching after "Plugin closed" does.
  LogOpenPath(path.c_str());
  LogLine(2, "after reopen");
  LogClose();
  const std::string text = ReadAll(path);
  EXPECT_NE(text.find("(1), before close\n"), std::string::npos);
  EXPECT_NE(text.find("(2), after reopen\n"), std::string::npos);
  std::remove(path.c_str());
}

TEST(LogFile, UnopenableFileLeavesLogClosed) {
  LogOpenPath("/nonexistent-folder/sub/log.log");
  EXPECT_FALSE(LogIsOpen());
  LogLine(1, "no crash");
}

TEST(LogFile, TheFileIsBoundedAndItsLastLineSaysItIsFull) {
  const std::string path = testsupport::UniqueTempPath("belumira_log_bound.log");
  LogSetLimitForTests(300);
  LogOpenPath(path.c_str());
  for (int i = 0; i < 100; ++i) LogLineHex(i, "Comunication channel created", static_cast<std::uint32_t>(i));
  LogClose();
  // Reopened (appending), it stays full.
  LogOpenPath(path.c_str());
  LogLine(200, "after reopen");
  LogClose();
  LogSetLimitForTests(0);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_NE(lines[i].find("Comunication channel created 0x"), std::string::npos) << lines[i];
    bytes += lines[i].size() + 1;
  }
  EXPECT_LE(bytes, 300u);
  // What the file holds, line ends as written and the last line included.
  std::ifstream raw(path, std::ios::binary | std::ios::ate);
  const auto fileBytes = static_cast<std::size_t>(raw.tellg());
  EXPECT_LE(fileBytes, 300u);
  EXPECT_GT(fileBytes, 300u - 2 * lines.back().size());
  // The lines came in order up to the bound, then the one last line.
  EXPECT_NE(lines.front().find("(0), Comunication channel created 0x00000000"), std::string::npos);
  EXPECT_NE(lines.back().find(", Log file full, later lines dropped"), std::string::npos) << lines.back();
  std::remove(path.c_str());
}

}  // namespace
