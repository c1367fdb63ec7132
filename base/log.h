#pragma once
// The plug-in's diagnostic trace: one plain-text file per process, one line
// per event, flushed at once. Two line formats:
//   "%ld(%d), %s\n"          time, source line, message
//   "%ld(%d), %s 0x%08X\n"   ... plus a 32-bit value
// The time is the calendar time in seconds, its low 32 bits as a signed number.
// Lines written while no file is open are dropped. The first opening in a
// process truncates the file; a reopening after a close appends to it.
// The file is bounded, counted in the bytes the file holds (line ends as the
// C runtime writes them): the line that would leave no room for one last
// line, "Log file full, later lines dropped", is replaced by it, and nothing
// more is written until the next process starts it afresh.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace belumira {

// Opens the log in the documents folder (platform backend); does nothing when
// it is already open. Leaves the log closed on any failure.
void LogOpen();
// Opens the log at an ANSI path; does nothing when already open. Used by the
// backend and by tests.
void LogOpenPath(const char* ansiPath);
// The bound on the file, in bytes, the last line included.
constexpr std::size_t kLogMaxBytes = 2u * 1024u * 1024u;
// A smaller bound, for tests; 0 restores kLogMaxBytes.
void LogSetLimitForTests(std::size_t bytes);
void LogClose();
bool LogIsOpen();

void LogLine(int line, const char* message);
void LogLineHex(int line, const char* message, std::uint32_t value);

// The two formats, for tests and for the writers above.
std::string FormatLogLine(std::int64_t calendarTime, int line, const char* message);
std::string FormatLogLineHex(std::int64_t calendarTime, int line, const char* message, std::uint32_t value);

// Log at the call's own source line.
#define LOG_LINE(message) ::belumira::LogLine(__LINE__, (message))
#define LOG_LINE_HEX(message, value) ::belumira::LogLineHex(__LINE__, (message), static_cast<std::uint32_t>(value))

}  // namespace belumira
