#include "base/log.h"

#include <algorithm>
#include <cinttypes>
#include <ctime>

#include "base/thread_annotations.h"

namespace belumira {

namespace {
// Threads: every thread writes lines (the host's, the pipe threads, the
// loaders, DirectShow's); the class-object request opens the log (never the
// loader notifications), the plug-in object's release closes it. The stream
// is guarded so that a close on one thread never races a write on another;
// the C runtime alone locks only inside each call. A leaf lock: taken last,
// under any other, and nothing is called with it held.
Mutex g_logMutex;
std::FILE* g_logFile TS_GUARDED_BY(g_logMutex) = nullptr;
// Only the first opening in a process truncates. A plug-in object made after
// "Plugin closed" reopens the log, and truncating then would wipe the whole
// trace of the session just ended.
bool g_logOpenedBefore TS_GUARDED_BY(g_logMutex) = false;
// The file's size as we wrote it, and whether the last line has been written.
std::size_t g_logBytes TS_GUARDED_BY(g_logMutex) = 0;
bool g_logFull TS_GUARDED_BY(g_logMutex) = false;
std::size_t g_logLimit TS_GUARDED_BY(g_logMutex) = kLogMaxBytes;
constexpr const char* kFullMessage = "Log file full, later lines dropped";

// The bytes a line takes in the file: the C runtime's text mode writes each
// line end as two on Windows.
std::size_t BytesInFile(const std::string& text) {
#ifdef _WIN32
  return text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
#else
  return text.size();
#endif
}

std::int32_t Low32Signed(std::int64_t t) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(t) & 0xFFFFFFFFu));
}
}  // namespace

std::string FormatLogLine(std::int64_t calendarTime, int line, const char* message) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld(%d), ", static_cast<long>(Low32Signed(calendarTime)), line);
  return std::string(buf) + (message ? message : "") + "\n";
}

std::string FormatLogLineHex(std::int64_t calendarTime, int line, const char* message, std::uint32_t value) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%ld(%d), ", static_cast<long>(Low32Signed(calendarTime)), line);
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, " 0x%08X\n", static_cast<unsigned>(value));
  return std::string(prefix) + (message ? message : "") + suffix;
}

void LogOpenPath(const char* ansiPath) {
  MutexLock lock(g_logMutex);
  if (g_logFile != nullptr || ansiPath == nullptr) return;
  g_logFile = std::fopen(ansiPath, g_logOpenedBefore ? "a" : "w");
  if (g_logFile == nullptr) return;
  g_logOpenedBefore = true;
  // Appending continues the bound of the file as it is.
  g_logBytes = 0;
  if (std::fseek(g_logFile, 0, SEEK_END) == 0) {
    const long at = std::ftell(g_logFile);
    if (at > 0) g_logBytes = static_cast<std::size_t>(at);
  }
  // Full when not even the last line fits any more (it may be there already).
  const std::string last = FormatLogLine(static_cast<std::int64_t>(std::time(nullptr)), 99999, kFullMessage);
  g_logFull = g_logBytes + BytesInFile(last) > g_logLimit;
}

void LogSetLimitForTests(std::size_t bytes) {
  MutexLock lock(g_logMutex);
  g_logLimit = bytes == 0 ? kLogMaxBytes : bytes;
}

void LogClose() {
  MutexLock lock(g_logMutex);
  if (g_logFile != nullptr) {
    std::fclose(g_logFile);
    g_logFile = nullptr;
  }
}

bool LogIsOpen() {
  MutexLock lock(g_logMutex);
  return g_logFile != nullptr;
}

namespace {
void Write(const std::string& text) TS_REQUIRES(g_logMutex) {
  std::fputs(text.c_str(), g_logFile);
  std::fflush(g_logFile);
  // What is in the file, as the stream says, rather than what we handed it.
  const long at = std::ftell(g_logFile);
  g_logBytes = at >= 0 ? static_cast<std::size_t>(at) : g_logBytes + BytesInFile(text);
}

void WriteLine(const std::string& text, int line) {
  MutexLock lock(g_logMutex);
  if (g_logFile == nullptr || g_logFull) return;
  const std::string last = FormatLogLine(static_cast<std::int64_t>(std::time(nullptr)), line, kFullMessage);
  // The last line must still fit after this one.
  if (g_logBytes + BytesInFile(text) + BytesInFile(last) > g_logLimit) {
    // A sender that connects again and again must not fill the disk.
    Write(last);
    g_logFull = true;
    return;
  }
  Write(text);
}
}  // namespace

void LogLine(int line, const char* message) {
  WriteLine(FormatLogLine(static_cast<std::int64_t>(std::time(nullptr)), line, message), line);
}

void LogLineHex(int line, const char* message, std::uint32_t value) {
  WriteLine(FormatLogLineHex(static_cast<std::int64_t>(std::time(nullptr)), line, message, value), line);
}

}  // namespace belumira
