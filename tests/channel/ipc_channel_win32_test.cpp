// The real channel on the real pipe, fed by the real sender program.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/documents_folder_win32.h"
#include "base/log.h"
#include "base/vdj_plugin_interface.h"
#include "base/win_handle.h"
#include "channel/ipc_channel.h"
#include "channel/wire_encoder.h"

using namespace belumira;

namespace {

// Bounds a wait on the other process or thread; it measures nothing.
bool Eventually(const std::function<bool()>& condition) {
  // A steady clock, so a change of the system time can neither cut the wait short nor stretch it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tried before the clock is read, so it runs at least once, and then again
  // about every 5 ms. Some callers pass conditions with side effects (opening a client, writing a
  // byte); those happen once per round.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(5);
  }
  return true;
}

// Folder of the running test program, with its trailing separator kept, so a file name can be
// appended directly: `C:\t\x.exe` gives `C:\t\`. Without any separator, npos + 1 wraps to 0 and
// the result is empty. The sender program and the plug-in DLL are both looked up here.
std::wstring HereFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// A fresh file per run: the log appends when reopened in a process.
std::string TempPath(const std::string& name) {
  // The tick count advances in steps of several milliseconds, so two calls can produce the same
  // name; the remove below covers that case.
  std::string path = ::testing::TempDir() + std::to_string(GetTickCount64()) + "_" + name;
  std::remove(path.c_str());
  return path;
}

// Returns the log's messages without the text before them, so that tests can compare wording
// alone. A file that can't be opened gives an empty list, which lets callers poll a log that isn't
// there yet.
std::vector<std::string> LogMessagesAt(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Cuts at the first "), " of the line, so a later one inside the message survives. A line
    // without it is kept whole.
    const auto at = line.find("), ");
    out.push_back(at == std::string::npos ? line : line.substr(at + 3));
  }
  return out;
}

// `lines` holds every one of `wanted` in that order (others may sit between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto it = lines.begin();
  for (const auto& w : wanted) {
    // Matches by prefix: rfind with position 0 can only succeed at the start of the line. Expected
    // entries may therefore leave out a variable tail such as a byte count.
    it = std::find_if(it, lines.end(), [&](const std::string& l) { return l.rfind(w, 0) == 0; });
    if (it == lines.end()) return false;
    // Steps past the matched line, so one line can't satisfy two entries: a message wanted twice
    // must have been logged twice.
    ++it;
  }
  return true;
}

// A running sender program and the file that collects its stdout and stderr. The process handles
// are owned here but closed only by Wait, so each spawned sender needs exactly one Wait.
struct Sender {
  PROCESS_INFORMATION process{};
  std::wstring outputPath;

  DWORD Wait(DWORD ms = 30000) {
    if (WaitForSingleObject(process.hProcess, ms) != WAIT_OBJECT_0) {
      // A sender that hangs is killed with 99, a code no test expects, so the caller's check on
      // the exit code fails instead of the whole run stalling.
      TerminateProcess(process.hProcess, 99);
      // TerminateProcess only requests the end; without this second wait the exit code could still
      // read as STILL_ACTIVE.
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Cleared handles mark the sender as finished; the flooding test checks hProcess for null
    // before polling it.
    process = {};
    return code;
  }
  // Complete only after Wait, since a running sender may still be writing to the file.
  std::string Output() const {
    std::ifstream in(outputPath.c_str());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Starts the sender without waiting for it, for tests that must act while it is connected. `args`
// goes onto the command line unchanged, so the caller quotes texts and paths that contain spaces.
Sender Spawn(const std::wstring& args) {
  static int runs = 0;
  Sender s;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id separates test programs running at the same time, the counter separates senders
  // within one of them.
  s.outputPath = std::wstring(temp) + L"belumira_sender_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(++runs) + L".txt";
  // TRUE makes the file handle inheritable. Together with the inherit flag of CreateProcessW it
  // lets the child write to the handle that it is given as stdout and stderr.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  WinHandle out(CreateFileW(s.outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = out.Get();
  si.hStdError = out.Get();
  // The command line has to be a writable buffer, since CreateProcessW may modify it in place;
  // hence a local string passed through data().
  std::wstring command = L"\"" + HereFolder() + L"belumira_sender.exe\" " + args;
  EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &s.process))
      << GetLastError();
  return s;
}

// Runs a sender to its end and returns its exit code. The tests below rely on 0 for everything
// sent, 3 for no pipe found, 4 for a pipe that stayed busy and 5 for a pipe lost between messages.
// Code 0 says nothing about the channel having queued the messages yet, so callers still poll the
// counts.
DWORD RunSender(const std::wstring& args, std::string* output = nullptr) {
  Sender s = Spawn(args);
  const DWORD code = s.Wait();
  if (output) *output = s.Output();
  return code;
}

std::wstring WritePictureFile(std::size_t size, std::vector<std::uint8_t>& bytes) {
  bytes.resize(size);
  // A pattern that shows up misplaced pieces: 13 is odd, so the values repeat only after 256
  // bytes. Cut into pieces of 100, the pieces start with 1, 21 and 41 (200 * 13 + 1 = 2601, modulo
  // 256), so a swapped or repeated piece fails the comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring path = std::wstring(temp) + L"belumira_picture_" + std::to_wstring(size) + L".bin";
  FILE* f = _wfopen(path.c_str(), L"wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

std::vector<std::uint8_t> KeyMessage(const wire::KeyBlock& key) { return {key.begin(), key.end()}; }

// Reads the payload as zero-terminated UTF-16, so it is only for messages that carry text. The
// result is a copy and stays valid after the message is popped.
std::u16string TextOf(const QueuedMessage* r) { return std::u16string(static_cast<const char16_t*>(r->payload)); }

// Gives each test its own log file, because the tests judge the channel largely by what it logged
// and in which order. A test that checks the last log lines destroys the channel first.
class PipeChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is shared by the whole process, so one left open elsewhere is closed before this
    // test's file is opened.
    LogClose();
    // A fresh file: the log appends when reopened in a process.
    m_log = TempPath(std::to_string(GetCurrentProcessId()) + "_pipe_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    std::remove(m_log.c_str());
    LogOpenPath(m_log.c_str());
  }
  void TearDown() override {
    // Closed before the removal, because Windows normally refuses to delete a file that is still
    // open.
    LogClose();
    std::remove(m_log.c_str());
  }
  std::unique_ptr<IPCChannel> Start(int idleTimeoutMs = IPCChannel::kIdleTimeoutMs) {
    // The channel gets a factory, not one pipe, because it makes a further instance for each
    // sender it serves. Tests of the idle bound pass their own timeout.
    auto c = std::make_unique<IPCChannel>([] { return MakeWin32PipeServer(); }, Win32GlobalMemory(), idleTimeoutMs);
    // EXPECT and not ASSERT: the fatal form returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(c->Running());
    return c;
  }
  std::vector<std::string> Log() const { return LogMessagesAt(m_log); }
  std::string m_log;
};

TEST_F(PipeChannel, EveryMessageTypeArrivesInItsQueue) {
  std::vector<std::uint8_t> picture;
  const std::wstring file = WritePictureFile(250, picture);
  auto channel = Start();
  // Three data messages of 100, 100 and 50 bytes.
  ASSERT_EQ(
      RunSender(L"text \"caf\u00E9 \u266B\" attach 0x12345 detach delete old picture \"" + file + L"\" 16 8 100 clear"),
      0u);
  // The sender's exit only proves that it wrote everything; the channel reads on another thread.
  // The text queue gets three of the messages: the text, the delete and the clear.
  ASSERT_TRUE(Eventually([&] {
    return channel->Count(TextQueue) == 3 && channel->Count(ControlQueue) == 2 && channel->Count(PictureQueue) == 1;
  }));
  QueuedMessage* r = nullptr;
  // The text was sent first but is taken last. Delete and clear have priority 1 and pass the
  // waiting priority 0 text, while keeping their own sending order between them.
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(r->kind, kKindDeleteText);
  EXPECT_EQ(r->priority, 1);
  EXPECT_EQ(TextOf(r), u"old");
  channel->Release(TextQueue, r);
  r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(r->kind, kKindClearText);
  EXPECT_EQ(r->priority, 1);
  channel->Release(TextQueue, r);
  r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(r->kind, kKindShowText);
  EXPECT_EQ(r->priority, 0);
  EXPECT_EQ(TextOf(r), u"caf\u00E9 \u266B");
  channel->PopFront(TextQueue);

  r = nullptr;
  ASSERT_TRUE(channel->Peek(ControlQueue, r));
  EXPECT_EQ(r->kind, kKindAttach);
  EXPECT_EQ(*static_cast<const std::uint32_t*>(r->payload), 0x12345u);
  channel->PopFront(ControlQueue);
  r = nullptr;
  ASSERT_TRUE(channel->Peek(ControlQueue, r));
  EXPECT_EQ(r->kind, kKindDetach);
  // Detach carries no data, so code handling control messages must look at the kind before it
  // reads the payload.
  EXPECT_EQ(r->payload, nullptr);
  channel->PopFront(ControlQueue);

  r = nullptr;
  ASSERT_TRUE(channel->Peek(PictureQueue, r));
  EXPECT_EQ(r->kind, kKindShowPicture);
  auto* block = static_cast<PictureBlock*>(r->payload);
  EXPECT_EQ(block->width, 16u);
  EXPECT_EQ(block->height, 8u);
  ASSERT_EQ(block->size, 250u);
  EXPECT_EQ(std::vector<std::uint8_t>(block->data, block->data + 250), picture);
  // The block came from the global-memory allocator: fixed memory whose
  // handle is its address.
  EXPECT_EQ(GlobalHandle(block), static_cast<HGLOBAL>(block));
  // Popping the entry leaves the picture block alive: it belongs to whoever took it and has to be
  // given back through the same allocator, as the next line does.
  channel->PopFront(PictureQueue);
  ReleasePictureBlock(Win32GlobalMemory(), block);
}

TEST_F(PipeChannel, SecondSenderAfterTheFirstFindsAFreshInstance) {
  auto channel = Start();
  ASSERT_EQ(RunSender(L"text one"), 0u);
  ASSERT_EQ(RunSender(L"text two"), 0u);
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 2 && channel->Status() == 3; }));
  QueuedMessage* r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(TextOf(r), u"one");
  channel->PopFront(TextQueue);
  r = nullptr;
  ASSERT_TRUE(channel->Peek(TextQueue, r));
  EXPECT_EQ(TextOf(r), u"two");
  // The second connection's thread closes its instance after the text is
  // queued; the stop waits for that, or it may overtake it.
  ASSERT_TRUE(Eventually([&] {
    // Counts the closed lines in the log because the text count can't show this: the text is
    // queued before its connection is closed.
    const auto lines = Log();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("Comunication channel closed", 0) == 0; }) >= 2;
  }));
  channel.reset();
  // Each connection's instance goes; the one made while the second was
  // served listens until the stop.
  const std::vector<std::string> connection = {"Comunication channel starting...",
                                               "Comunication channel started success", "Comunication channel stopped",
                                               "Comunication channel closed"};
  std::vector<std::string> wanted = connection;
  wanted.insert(wanted.end(), connection.begin(), connection.end());
  wanted.insert(wanted.end(),
                {"Destroying comunication channel thread", "Comunication channel not connected! status is 0xFFFFFFFF",
                 "Comunication channel closed", "Comunication channel destroyed"});
  const auto log = Log();
  EXPECT_TRUE(InOrder(log, wanted)) << ::testing::PrintToString(log);
  // Three instances for two senders: the one made at the start, and one more each time a sender is
  // being served so that the next finds a listener.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("Comunication channel created", 0) == 0; }),
            3);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Error", 0) == 0; }), 0);
}

TEST_F(PipeChannel, SenderGoneMidPictureLeavesTheChannelWorking) {
  std::vector<std::uint8_t> picture;
  const std::wstring file = WritePictureFile(250, picture);
  auto channel = Start();
  ASSERT_EQ(RunSender(L"partial-picture \"" + file + L"\" 100"), 0u);
  ASSERT_EQ(RunSender(L"text after"), 0u);
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  // A picture enters the queue only when complete; the piece that did arrive is dropped with the
  // connection.
  EXPECT_EQ(channel->Count(PictureQueue), 0u);
  channel.reset();
  EXPECT_TRUE(InOrder(
      Log(), {"Comunication channel started success", "Error: picture data incomplete, picture dropped",
              "Comunication channel stopped", "Comunication channel closed", "Comunication channel started success"}));
}

TEST_F(PipeChannel, StopWhileASenderIsConnected) {
  auto channel = Start();
  // The 3 second pause keeps the sender connected and silent while the channel is destroyed, so
  // the stop has to break a pending read and can't rely on the sender leaving.
  Sender s = Spawn(L"text x pause 3000 text y");
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  channel.reset();
  const auto log = Log();
  EXPECT_TRUE(
      InOrder(log, {"Destroying comunication channel thread", "Comunication channel ended: stop requested",
                    "Comunication channel stopped", "Comunication channel closed", "Comunication channel destroyed"}))
      << ::testing::PrintToString(log);
  // The last line shows that no connection thread was still logging once the destructor had
  // returned.
  EXPECT_EQ(log.back(), "Comunication channel destroyed");
  // Its next message finds the pipe gone.
  EXPECT_EQ(s.Wait(), 5u) << s.Output();
}

TEST_F(PipeChannel, SenderWithoutAPipeSaysSo) {
  std::string output;
  // No channel is started here, so the sender gives up after its 200 ms.
  EXPECT_EQ(RunSender(L"--wait 200 text nobody", &output), 3u);
  EXPECT_NE(output.find("not found"), std::string::npos) << output;
}

wire::KeyBlock KeyOf(std::uint8_t seed) {
  wire::KeyBlock key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 29 + (i >> 2));
  return key;
}

// Opens the pipe for writing. The result is invalid when no instance is listening, which callers
// check or retry. The security flags let the server identify the client but not act in its name.
WinHandle OpenClient() {
  return WinHandle(CreateFileW(L"\\\\.\\pipe\\belumira", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
}

// Sends one protocol message with one WriteFile, since the channel judges the length of each
// message as written. A short write counts as failure too.
bool WriteMessage(const WinHandle& client, const std::vector<std::uint8_t>& m) {
  DWORD written = 0;
  return WriteFile(client.Get(), m.data(), static_cast<DWORD>(m.size()), &written, nullptr) && written == m.size();
}

// Senders that keep their connection and write now and then (the case that
// held the one instance for ever): four are served at once, a fifth finds
// the pipe busy until one of them leaves.
TEST_F(PipeChannel, FourSendersAtOnceAndAFifthFindsItBusyUntilOneLeaves) {
  auto channel = Start();
  std::vector<WinHandle> holders;
  // Kept beside the connections because an encoder carries state from message to message: the
  // second round has to continue with the encoder that sent the key.
  std::vector<WireEncoder> encoders;
  for (int k = 0; k < IPCChannel::kMaxSenders; ++k) {
    // Each connects once the one before is being served, so the instances
    // are all taken.
    ASSERT_TRUE(Eventually([&] {
      // A refused attempt is removed again, so holders[k] and encoders[k] go on belonging to the
      // same sender.
      holders.push_back(OpenClient());
      if (holders.back().Valid()) return true;
      holders.pop_back();
      return false;
    })) << GetLastError();
    encoders.emplace_back(KeyOf(static_cast<std::uint8_t>(k + 1)));
    ASSERT_TRUE(WriteMessage(holders.back(), KeyMessage(encoders.back().Key())));
    ASSERT_TRUE(WriteMessage(holders.back(), encoders.back().Text("held " + std::to_string(k))));
  }
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == IPCChannel::kMaxSenders; }));
  std::string output;
  EXPECT_EQ(RunSender(L"--wait 300 text late", &output), 4u);
  EXPECT_NE(output.find("busy"), std::string::npos) << output;
  // They go on writing on their own connections, with their own offsets.
  for (int k = 0; k < IPCChannel::kMaxSenders; ++k)
    ASSERT_TRUE(WriteMessage(holders[k], encoders[k].Text("again " + std::to_string(k))));
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 2 * IPCChannel::kMaxSenders; }));
  // A patient sender gets through once one of them leaves.
  Sender patient = Spawn(L"--wait 15000 text patient");
  holders[0].Reset();
  EXPECT_EQ(patient.Wait(), 0u) << patient.Output();
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 2 * IPCChannel::kMaxSenders + 1; }));
  std::vector<std::u16string> texts;
  for (;;) {
    QueuedMessage* r = nullptr;
    if (!channel->Peek(TextQueue, r)) break;
    texts.push_back(TextOf(r));
    channel->PopFront(TextQueue);
  }
  for (int k = 0; k < IPCChannel::kMaxSenders; ++k) {
    const std::string held = "held " + std::to_string(k), again = "again " + std::to_string(k);
    // Threads of different connections may queue in any order, so positions are compared only
    // within one sender. The char by char widening works because these texts are ASCII.
    const auto first = std::find(texts.begin(), texts.end(), std::u16string(held.begin(), held.end()));
    const auto second = std::find(texts.begin(), texts.end(), std::u16string(again.begin(), again.end()));
    ASSERT_NE(first, texts.end()) << k;
    ASSERT_NE(second, texts.end()) << k;
    EXPECT_LT(first, second) << k;
  }
  // Sent only after all eight earlier texts were counted, so it has to be the last.
  EXPECT_EQ(texts.back(), u"patient");
}

// A picture header, then a byte now and then: the connection ends at the
// floor, long before the idle bound, and the others are served meanwhile.
TEST_F(PipeChannel, APictureTrickledBelowTheFloorEndsItsConnection) {
  // An idle bound of 60 seconds can't expire within the 20 seconds of Eventually, so only the rate
  // check can end this connection.
  auto channel = Start(60000);
  WinHandle trickler = OpenClient();
  ASSERT_TRUE(trickler.Valid()) << GetLastError();
  WireEncoder enc(KeyOf(9));
  ASSERT_TRUE(WriteMessage(trickler, KeyMessage(enc.Key())));
  // Announces 1 MiB (1 << 20 bytes), of which only single bytes follow.
  ASSERT_TRUE(WriteMessage(trickler, enc.Picture(0, 0, 1u << 20)));
  ASSERT_EQ(RunSender(L"--wait 10000 text beside"), 0u);
  int bytes = 0;
  const bool ended = Eventually([&] {
    // About ten bytes a second. The failing write is how the client learns that its connection was
    // ended; fewer than 100 bytes means this took roughly ten seconds at most.
    Sleep(100);
    if (!WriteMessage(trickler, std::vector<std::uint8_t>(1, 7))) return true;
    ++bytes;
    return false;
  });
  EXPECT_TRUE(ended);
  EXPECT_LT(bytes, 100);
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  EXPECT_EQ(channel->Count(PictureQueue), 0u);
  channel.reset();
  EXPECT_TRUE(InOrder(Log(), {"Comunication channel ended: picture data slower than 64 KiB a second, bytes received",
                              "Error: picture data incomplete, picture dropped", "Comunication channel stopped"}))
      << ::testing::PrintToString(Log());
}

// Four senders flooding pictures and texts at once: every sender gets
// through, and what they make the plug-in hold stays within the bounds of
// one: one picture's worth arriving, the waiting pictures' count and bytes,
// the waiting texts.
TEST_F(PipeChannel, FourFloodingSendersStayWithinTheBounds) {
  std::vector<std::uint8_t> big;
  const std::wstring file = WritePictureFile(12u << 20, big);
  auto channel = Start();
  std::vector<Sender> floods;
  for (int k = 0; k < IPCChannel::kMaxSenders; ++k) {
    std::wstring args = L"--wait 30000";
    for (int i = 0; i < 4; ++i) {
      // Each sender sends 4 pictures of 12 MiB with 15 texts after each, numbered 0 to 59 by i *
      // 15 + t. All four together send 16 pictures and 240 texts.
      args += L" picture \"" + file + L"\" 0 0 65536";
      for (int t = 0; t < 15; ++t) args += L" text f" + std::to_wstring(k) + L"_" + std::to_wstring(i * 15 + t);
    }
    floods.push_back(Spawn(args));
  }
  std::size_t mostPictures = 0, mostTexts = 0;
  std::uint64_t mostPictureBytes = 0;
  bool running = true;
  // Samples the queues every 2 ms while at least one sender runs. Samples can miss a short peak;
  // the peak of arriving bytes is therefore read from the channel itself afterwards.
  while (running) {
    running = false;
    for (Sender& s : floods)
      if (s.process.hProcess && WaitForSingleObject(s.process.hProcess, 0) == WAIT_TIMEOUT) running = true;
    mostPictures = std::max(mostPictures, channel->Count(PictureQueue));
    mostPictureBytes = std::max(mostPictureBytes, channel->WaitingPictureBytes());
    mostTexts = std::max(mostTexts, channel->Count(TextQueue));
    Sleep(2);
  }
  for (Sender& s : floods) EXPECT_EQ(s.Wait(), 0u) << s.Output();
  EXPECT_LE(channel->PeakArrivingPictureBytes(), IPCChannel::kMaxArrivingPictureBytes);
  // Guards the check above against passing emptily: the counter must have seen at least one whole
  // picture.
  EXPECT_GE(channel->PeakArrivingPictureBytes(), 12u << 20);
  EXPECT_LE(mostPictures, MessageQueue::kMaxWaitingPictures);
  EXPECT_LE(mostPictureBytes, MessageQueue::kMaxWaitingPictureBytes);
  EXPECT_LE(mostTexts, MessageQueue::kMaxWaitingTexts);
  // Every text came (60 from each, fewer than the queue holds).
  EXPECT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 4u * 60u; })) << channel->Count(TextQueue);
  // Nothing takes pictures out, so 16 sent leave the queue exactly at its limit. No polling is
  // needed: each sender ends with texts, and once all of those have arrived its pictures have been
  // dealt with.
  EXPECT_EQ(channel->Count(PictureQueue), MessageQueue::kMaxWaitingPictures);
  channel.reset();
  const auto log = Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Error", 0) == 0; }), 0)
      << ::testing::PrintToString(log);
}

TEST_F(PipeChannel, FirstMessageOf255BytesEndsTheConnection) {
  auto channel = Start();
  {
    WinHandle client(CreateFileW(L"\\\\.\\pipe\\belumira", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    ASSERT_TRUE(client.Valid()) << GetLastError();
    std::vector<std::uint8_t> notAKey(255, 0x22);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(client.Get(), notAKey.data(), 255, &written, nullptr));
    // Checked while the client is still open, so the error stems from the length, one byte short
    // of a key (0xFF = 255), and not from a disconnect.
    ASSERT_TRUE(Eventually([&] { return InOrder(Log(), {"Error: key block expected, message length 0x000000FF"}); }));
  }
  ASSERT_EQ(RunSender(L"text next"), 0u);
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  channel.reset();
  EXPECT_TRUE(InOrder(
      Log(), {"Comunication channel started success", "Error: key block expected, message length 0x000000FF",
              "Comunication channel stopped", "Comunication channel closed", "Comunication channel started success"}));
}

// Sends the given messages as they are, without an encoder, so tests can break the protocol on
// purpose. The connection lasts as long as the returned handle.
WinHandle RawClient(const std::vector<std::vector<std::uint8_t>>& messages) {
  WinHandle client(CreateFileW(L"\\\\.\\pipe\\belumira", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  EXPECT_TRUE(client.Valid()) << GetLastError();
  for (const auto& m : messages) {
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(client.Get(), m.data(), static_cast<DWORD>(m.size()), &written, nullptr)) << GetLastError();
  }
  return client;
}

TEST_F(PipeChannel, AnIdleSenderIsEndedAndTheNextOneIsServed) {
  auto channel = Start(500);
  // Connects, sends its key and nothing more: it holds the only instance.
  WinHandle holder = RawClient({std::vector<std::uint8_t>(256, 0x11)});
  std::string output;
  ASSERT_EQ(RunSender(L"--wait 10000 text next", &output), 0u) << output;
  ASSERT_TRUE(Eventually([&] { return channel->Count(TextQueue) == 1; }));
  ASSERT_TRUE(Eventually([&] {
    return InOrder(Log(), {"Comunication channel ended: sender idle", "Comunication channel stopped"});
  }));
  // The holder's connection is gone: its next message finds no reader.
  const std::uint8_t late[1] = {0};
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(holder.Get(), late, 1, &written, nullptr));
  channel.reset();
  // The next sender was served beside it, on the instance made meanwhile.
  EXPECT_TRUE(
      InOrder(Log(), {"Comunication channel started success", "Comunication channel started success",
                      "Comunication channel ended: sender closed the pipe", "Comunication channel ended: sender idle",
                      "Comunication channel stopped", "Comunication channel closed"}))
      << ::testing::PrintToString(Log());
}

TEST_F(PipeChannel, AMessageOver512BytesEndsTheConnectionAndSaysWhy) {
  auto channel = Start();
  {
    // A valid 256 byte key first, so the connection gets past the key check and fails on the 600
    // byte message.
    WinHandle client = RawClient({std::vector<std::uint8_t>(256, 0x11), std::vector<std::uint8_t>(600, 0x22)});
    ASSERT_TRUE(
        Eventually([&] { return InOrder(Log(), {"Comunication channel ended: message longer than 512 bytes"}); }));
  }
  channel.reset();
  EXPECT_TRUE(InOrder(
      Log(), {"Comunication channel started success", "Comunication channel ended: message longer than 512 bytes",
              "Comunication channel stopped", "Comunication channel closed"}));
}

TEST(PluginChannel, TheDllServesTheSenderWhileTheEffectRuns) {
  HMODULE module = LoadLibraryW((HereFolder() + L"BelumiraPlugin.dll").c_str());
  ASSERT_NE(module, nullptr) << GetLastError();
  auto factory =
      reinterpret_cast<DllGetClassObjectFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  ASSERT_NE(factory, nullptr);
  void* object = nullptr;
  ASSERT_EQ(factory(kPluginClassId, kVideoFxInterfaceId, &object), 0);
  auto* plugin = static_cast<IVdjPluginVideoFx*>(object);
  ASSERT_EQ(plugin->OnStartEffect(), 0);
  EXPECT_EQ(RunSender(L"text \"through the DLL\""), 0u);
  ASSERT_EQ(plugin->OnStopEffect(), 0);
  EXPECT_EQ(RunSender(L"--wait 200 text gone"), 3u);  // no pipe once stopped
  // The object's code lives in the DLL, so it has to be released before the library is unloaded.
  plugin->ReleasePlugin();
  FreeLibrary(module);

  const std::wstring wide = BelumiraFolderPath() + L"\\BelumiraVdjPlugin.log";
  const std::string logPath(wide.begin(), wide.end());  // the prefix's paths are ASCII
  EXPECT_TRUE(InOrder(
      LogMessagesAt(logPath),
      {"Starting plugin", "Comunication channel created", "System is up and running",
       "Comunication channel started success", "System called to stop...", "Destroying comunication channel thread",
       "Comunication channel closed", "Comunication channel destroyed", "System is stopped", "Plugin closed"}));
}

}  // namespace
