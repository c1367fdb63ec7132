// The journal keeps every decision: a restart brings the queue back as it
// was, and a record torn by a crash costs that record and nothing else.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "fakes/fake_plugin_pipe.h"
#include "tools/web/journal.h"
#include "tools/web/moderation_desk.h"

namespace belumira {
namespace {

using nlohmann::json;

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_path = (std::filesystem::temp_directory_path() /
              (std::string("belumira_journal_") + info->name() + "_" + std::to_string(::getpid()) + ".journal"))
                 .string();
    std::filesystem::remove(m_path);
  }
  void TearDown() override { std::filesystem::remove(m_path); }

  std::string ReadAll() const {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteAll(const std::string& data) const {
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << data;
  }

  std::string m_path;
};

TEST_F(JournalTest, RecordsComeBackInOrder) {
  {
    Journal j;
    std::vector<std::string> records;
    ASSERT_TRUE(j.Open(m_path, records));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(j.Append(R"({"a":1})"));
    EXPECT_TRUE(j.Append(R"({"text":"line \n break, spaces and \u00e9"})"));
  }
  Journal j;
  std::vector<std::string> records;
  ASSERT_TRUE(j.Open(m_path, records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], R"({"a":1})");
  EXPECT_EQ(records[1], R"({"text":"line \n break, spaces and \u00e9"})");
  EXPECT_EQ(j.DroppedBytes(), 0u);
}

// Every cut inside the last record keeps the records before it, and the
// journal takes new records after the cut as if the torn one never was.
TEST_F(JournalTest, ACutAnywhereInTheLastRecordLosesOnlyThatRecord) {
  const std::string first = Journal::Frame(R"({"e":"one"})");
  const std::string second = Journal::Frame(R"({"e":"two","text":"caf\u00e9"})");
  for (std::size_t cut = 0; cut < second.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes of the second record");
    WriteAll(first + second.substr(0, cut));
    Journal j;
    std::vector<std::string> records;
    ASSERT_TRUE(j.Open(m_path, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], R"({"e":"one"})");
    EXPECT_EQ(j.DroppedBytes(), cut);
    ASSERT_TRUE(j.Append(R"({"e":"three"})"));
    Journal again;
    ASSERT_TRUE(again.Open(m_path, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], R"({"e":"three"})");
  }
}

// A whole last record with a wrong checksum is damage, not a tear: it is
// skipped and reported, and the file keeps every byte.
TEST_F(JournalTest, ARecordWithAWrongChecksumIsSkippedAndKept) {
  std::string second = Journal::Frame(R"({"e":"two"})");
  second[second.size() - 3] = 'X';  // inside the payload: the checksum no longer matches
  const std::string first = Journal::Frame(R"({"e":"one"})");
  WriteAll(first + second);
  Journal j;
  std::vector<std::string> records;
  ASSERT_TRUE(j.Open(m_path, records));
  EXPECT_EQ(records.size(), 1u);
  EXPECT_EQ(j.DroppedBytes(), 0u);
  ASSERT_EQ(j.Damaged().size(), 1u);
  EXPECT_EQ(j.Damaged()[0].offset, first.size());
  EXPECT_EQ(ReadAll(), first + second);
}

// One bad byte anywhere in a record in the middle costs that record only
// (and none at all when it hits its line end, which its checksum does not
// cover): the records after it come back, the damage is reported where it
// is, the file keeps its length and the file as found is copied aside.
TEST_F(JournalTest, ADamagedByteMidFileCostsOnlyItsRecord) {
  const std::string one = Journal::Frame(R"({"e":"one"})");
  const std::string two = Journal::Frame(R"({"e":"two","text":"caf\u00e9"})");
  const std::string three = Journal::Frame(R"({"e":"three"})");
  for (std::size_t at = 0; at < two.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at) + " of the second record");
    std::string damaged = one + two + three;
    char& b = damaged[one.size() + at];
    b = b == 'X' ? 'Y' : 'X';
    WriteAll(damaged);
    std::filesystem::remove(m_path + ".damaged");
    Journal j;
    std::vector<std::string> records;
    ASSERT_TRUE(j.Open(m_path, records));
    const bool lineEnd = at == two.size() - 1;
    ASSERT_EQ(records.size(), lineEnd ? 3u : 2u);
    EXPECT_EQ(records.front(), R"({"e":"one"})");
    EXPECT_EQ(records.back(), R"({"e":"three"})");
    EXPECT_EQ(j.DroppedBytes(), 0u);
    EXPECT_EQ(ReadAll(), damaged);
    if (!lineEnd) {
      ASSERT_EQ(j.Damaged().size(), 1u);
      EXPECT_EQ(j.Damaged()[0].offset, one.size());
      EXPECT_EQ(j.Damaged()[0].bytes, two.size());
      EXPECT_EQ(j.Damaged()[0].after, 1u);
      EXPECT_EQ(j.CopyPath(), m_path + ".damaged");
    }
    ASSERT_TRUE(j.Append(R"({"e":"four"})"));
    Journal again;
    ASSERT_TRUE(again.Open(m_path, records));
    EXPECT_EQ(records.back(), R"({"e":"four"})");
  }
  std::filesystem::remove(m_path + ".damaged");
}

// The case of the report: one damaged byte in front of 523 records.
TEST_F(JournalTest, EveryIntactRecordAfterTheDamageComesBack) {
  std::string data;
  std::size_t damagedAt = 0;
  for (int i = 0; i < 600; ++i) {
    if (i == 76) damagedAt = data.size() + 20;
    data += Journal::Frame(R"({"e":"approve","id":)" + std::to_string(i) + "}");
  }
  data[damagedAt] ^= 0x01;
  WriteAll(data);
  Journal j;
  std::vector<std::string> records;
  ASSERT_TRUE(j.Open(m_path, records));
  EXPECT_EQ(records.size(), 599u);
  EXPECT_EQ(records.back(), R"({"e":"approve","id":599})");
  ASSERT_EQ(j.Damaged().size(), 1u);
  EXPECT_EQ(j.Damaged()[0].after, 76u);
  EXPECT_EQ(ReadAll().size(), data.size());
  std::filesystem::remove(j.CopyPath());
}

// A writer killed while appending, then a byte damaged mid-file: the restart
// reads every whole record but the damaged one, cuts only the torn end, and
// appends after it.
TEST_F(JournalTest, KillAndRestart) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Journal j;
    std::vector<std::string> records;
    if (!j.Open(m_path, records)) ::_exit(2);
    const std::string pad(300, 'p');
    for (long i = 0;; ++i) j.Append(R"({"e":"message","n":)" + std::to_string(i) + R"(,"pad":")" + pad + R"("})");
  }
  for (int i = 0; i < 20000 && ReadAll().size() < 200000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::string data = ReadAll();
  ASSERT_GE(data.size(), 200000u);
  const std::size_t whole = data.rfind('\n') + 1;
  std::size_t lines = 0;
  for (std::size_t k = 0; k < whole; ++k) lines += data[k] == '\n';
  const std::size_t middle = data.find('\n', whole / 2) + 40;  // inside the record after it
  data[middle] = data[middle] == '#' ? '$' : '#';
  WriteAll(data);

  Journal j;
  std::vector<std::string> records;
  ASSERT_TRUE(j.Open(m_path, records));
  EXPECT_EQ(records.size(), lines - 1);
  ASSERT_EQ(j.Damaged().size(), 1u);
  EXPECT_EQ(j.DroppedBytes(), data.size() - whole);
  EXPECT_EQ(ReadAll(), data.substr(0, whole));
  for (std::size_t k = 1; k < records.size(); ++k) {
    const long before = json::parse(records[k - 1])["n"];
    const long now = json::parse(records[k])["n"];
    EXPECT_EQ(now, before + (k == j.Damaged()[0].after ? 2 : 1)) << k;
  }
  ASSERT_TRUE(j.Append(R"({"e":"after the restart"})"));
  Journal again;
  ASSERT_TRUE(again.Open(m_path, records));
  EXPECT_EQ(records.back(), R"({"e":"after the restart"})");
  EXPECT_TRUE(again.Damaged().size() == 1u && again.DroppedBytes() == 0u);
  std::filesystem::remove(j.CopyPath());
  std::filesystem::remove(again.CopyPath());
}

// The desk over the journal: the queue, the states, edits and the rules
// come back after a restart, and nothing is sent to the screen again.
TEST_F(JournalTest, RestartRestoresTheQueue) {
  fakes::FakePluginPipe plugin;
  json before;
  {
    Journal j;
    std::vector<std::string> records;
    ASSERT_TRUE(j.Open(m_path, records));
    ScreenDispatcher dispatcher([&] { return plugin.NewClient(); }, RandomBytes, 10);
    ModerationDesk desk(j, dispatcher);
    ASSERT_EQ(desk.ChangeSettings(json{{"words", {"spam"}}, {"rateCount", 0}}).status, 200);
    ASSERT_EQ(desk.GuestSubmit("10.0.0.1", "first", 100).status, 202);
    ASSERT_EQ(desk.GuestSubmit("10.0.0.2", "second", 101).status, 202);
    ASSERT_EQ(desk.GuestSubmit("10.0.0.3", "spam here", 102).status, 202);
    ASSERT_EQ(desk.GuestSubmit("10.0.0.4", "fourth", 103).status, 202);
    const json v1 = {{"version", 1}};
    ASSERT_EQ(desk.Act("approve", 1, v1).status, 200);
    ASSERT_EQ(desk.Act("edit", 2, json{{"text", "second, edited"}, {"version", 1}}).status, 200);
    ASSERT_EQ(desk.Act("reject", 4, v1).status, 200);
    ASSERT_EQ(desk.OperatorSend("from the desk", 104).status, 200);
    ASSERT_EQ(desk.Act("remove", 5, v1).status, 200);
    ASSERT_TRUE(dispatcher.WaitIdle(5000));
    before = desk.State(100);
    before.erase("rev");
  }
  const std::size_t sent = plugin.Events().size();
  EXPECT_EQ(sent, 3u);  // approve, send, delete

  Journal j;
  std::vector<std::string> records;
  ASSERT_TRUE(j.Open(m_path, records));
  ScreenDispatcher dispatcher([&] { return plugin.NewClient(); }, RandomBytes, 10);
  ModerationDesk desk(j, dispatcher);
  EXPECT_EQ(desk.Restore(records), 0u);
  EXPECT_EQ(desk.SendUndelivered(), 0u);
  json after = desk.State(100);
  after.erase("rev");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(dispatcher.WaitIdle(5000));
  EXPECT_EQ(plugin.Events().size(), sent);
  // Numbering goes on after the restored messages.
  ASSERT_EQ(desk.GuestSubmit("10.0.0.9", "after restart", 200).status, 202);
  EXPECT_EQ(desk.State(1)["messages"][0]["id"], 6);
  EXPECT_EQ(desk.State(100)["messages"][3]["state"], "held");
}

// A crash while the last decision was being written: the queue comes back
// as it was before that decision.
TEST_F(JournalTest, TornLastDecisionIsUndoneAtRestart) {
  fakes::FakePluginPipe plugin;
  json beforeLast;
  {
    Journal j;
    std::vector<std::string> records;
    ASSERT_TRUE(j.Open(m_path, records));
    ScreenDispatcher dispatcher([&] { return plugin.NewClient(); }, RandomBytes, 10);
    ModerationDesk desk(j, dispatcher);
    ASSERT_EQ(desk.GuestSubmit("10.0.0.1", "one", 1).status, 202);
    ASSERT_EQ(desk.GuestSubmit("10.0.0.2", "two", 2).status, 202);
    beforeLast = desk.State(100);
    beforeLast.erase("rev");
    ASSERT_EQ(desk.Act("reject", 2, json{{"version", 1}}).status, 200);
  }
  const std::string data = ReadAll();
  ASSERT_EQ(data.back(), '\n');
  WriteAll(data.substr(0, data.size() - 5));

  Journal j;
  std::vector<std::string> records;
  ASSERT_TRUE(j.Open(m_path, records));
  ScreenDispatcher dispatcher([&] { return plugin.NewClient(); }, RandomBytes, 10);
  ModerationDesk desk(j, dispatcher);
  EXPECT_EQ(desk.Restore(records), 0u);
  json after = desk.State(100);
  after.erase("rev");
  EXPECT_EQ(after, beforeLast);
}

// However many texts were shown since, a message still waiting stays on
// the operator's list.
TEST_F(JournalTest, TheStateListsEveryWaitingMessage) {
  fakes::FakePluginPipe plugin;
  Journal j;
  std::vector<std::string> records;
  ASSERT_TRUE(j.Open(m_path, records));
  ScreenDispatcher dispatcher([&] { return plugin.NewClient(); }, RandomBytes, 10);
  ModerationDesk desk(j, dispatcher);
  ASSERT_EQ(desk.GuestSubmit("10.0.0.1", "old but waiting", 1).status, 202);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(desk.OperatorSend("shown " + std::to_string(i), 2 + i).status, 200);
  const json s = desk.State(2);
  ASSERT_EQ(s["messages"].size(), 3u);
  EXPECT_EQ(s["messages"][0]["text"], "shown 4");
  EXPECT_EQ(s["messages"][1]["text"], "shown 3");
  EXPECT_EQ(s["messages"][2]["text"], "old but waiting");
  EXPECT_EQ(s["total"], 6);
}

// Journal first: a decision the journal could not take does not happen,
// and nothing reaches the screen.
TEST_F(JournalTest, ADecisionTheJournalCannotTakeDoesNotHappen) {
  fakes::FakePluginPipe plugin;
  Journal closed;  // never opened: every Append fails
  ScreenDispatcher dispatcher([&] { return plugin.NewClient(); }, RandomBytes, 10);
  ModerationDesk desk(closed, dispatcher);
  const DeskResult guest = desk.GuestSubmit("10.0.0.1", "hello", 1);
  EXPECT_EQ(guest.status, 500);
  EXPECT_EQ(guest.body["error"], "the journal is not open");
  EXPECT_EQ(desk.OperatorSend("to the screen", 2).status, 500);
  EXPECT_EQ(desk.Clear().status, 500);
  EXPECT_EQ(desk.State(10)["total"], 0);
  EXPECT_TRUE(dispatcher.WaitIdle(2000));
  EXPECT_TRUE(plugin.Events().empty());
}

}  // namespace
}  // namespace belumira
