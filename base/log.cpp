#include "base/log.h"

#include <cinttypes>
#include <ctime>
#include <mutex>

namespace belumira {

namespace {
// The stream is guarded so that a close on one thread never races a write on
// another; the C runtime alone locks only inside each call.
std::mutex g_logMutex;
std::FILE* g_logFile = nullptr;
// Only the first opening in a process truncates. A thread that attaches after
// "Plugin closed" reopens the log, and truncating then would wipe the whole
// trace of the session just ended.
bool g_logOpenedBefore = false;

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
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_logFile != nullptr || ansiPath == nullptr) return;
  g_logFile = std::fopen(ansiPath, g_logOpenedBefore ? "a" : "w");
  if (g_logFile != nullptr) g_logOpenedBefore = true;
}

void LogClose() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_logFile != nullptr) {
    std::fclose(g_logFile);
    g_logFile = nullptr;
  }
}

bool LogIsOpen() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  return g_logFile != nullptr;
}

namespace {
void WriteLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_logFile == nullptr) return;
  std::fputs(text.c_str(), g_logFile);
  std::fflush(g_logFile);
}
}  // namespace

void LogLine(int line, const char* message) {
  WriteLine(FormatLogLine(static_cast<std::int64_t>(std::time(nullptr)), line, message));
}

void LogLineHex(int line, const char* message, std::uint32_t value) {
  WriteLine(FormatLogLineHex(static_cast<std::int64_t>(std::time(nullptr)), line, message, value));
}

}  // namespace belumira
