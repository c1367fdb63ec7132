// Expectations on what the plug-in did: pixels of the last snapshot, the
// order of its log lines, its exports.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "tools/host/command_registry.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"
#include "tools/host/log_matcher.h"
#include "tools/host/pe_exports.h"
#include "tools/host/text_convert.h"

namespace belumira {

// Built afresh on each call from the current user's documents folder. It stands outside the
// unnamed namespace, so it has external linkage.
std::wstring PluginLogPath() {
  wchar_t documents[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)))
    throw HostError("the documents folder is unknown");
  return std::wstring(documents) + L"\\VirtualDJ\\Plugins\\VideoEffect\\Belumira\\BelumiraVdjPlugin.log";
}

namespace {

// Shared by expect-pixel and expect-region. The tolerance is the word right after the colour, so a
// pixel's are words 2 and 3 and a region's are words 4 and 5. The measured colour is printed
// before the comparison, so a passing check shows it too.
void CheckColour(const Rgb& measured, const CommandArgs& args, std::size_t colourArg, const char* what) {
  const Rgb expected = ParseRgbHex(args.Str(colourArg));
  const double tolerance = args.Number(colourArg + 1);
  Say("  %s: measured %s\n", what, FormatRgb(measured).c_str());
  if (!WithinTolerance(measured, expected, tolerance))
    throw HostError(std::string(what) + " is " + FormatRgb(measured) + ", expected " + args.Str(colourArg) + " +- " +
                    args.Str(colourArg + 1));
}

// Widths and heights go through here as well. With both ends of 0 to 100000 allowed, the cast to
// int loses nothing and a sum such as x0 + w stays at or below 200000.
int Coordinate(const CommandArgs& args, std::size_t i) {
  const long v = args.Int(i);
  if (v < 0 || v > 100000) throw HostError("coordinate " + args.Str(i) + " is out of range");
  return static_cast<int>(v);
}

void ExpectPixel(Session& s, const CommandArgs& args) {
  const Rgb c = s.m_lastSnapshot.At(Coordinate(args, 0), Coordinate(args, 1));
  CheckColour(c, args, 2, "pixel");
}

// The region is not (within the tolerance) that colour.
void ExpectRegionNot(Session& s, const CommandArgs& args) {
  const Rgb c =
      s.m_lastSnapshot.Mean(Coordinate(args, 0), Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3));
  Say("  region mean: measured %s\n", FormatRgb(c).c_str());
  // The test is the reverse of CheckColour's: being within the tolerance is the failure.
  if (WithinTolerance(c, ParseRgbHex(args.Str(4)), args.Number(5)))
    throw HostError("region mean is " + FormatRgb(c) + ", expected anything but " + args.Str(4) + " +- " + args.Str(5));
}

// The percentage of the region's pixels within TOL of the colour, for
// expect-pixels and expect-pixels-at-most (X Y W H RRGGBB TOL ...).
double RegionPercent(Session& s, const CommandArgs& args) {
  const int x0 = Coordinate(args, 0), y0 = Coordinate(args, 1), w = Coordinate(args, 2), h = Coordinate(args, 3);
  const Rgb expected = ParseRgbHex(args.Str(4));
  const double tolerance = args.Number(5);
  long hits = 0;
  // The far edges are left out: 10 5 4 2 visits columns 10 to 13 of rows 5 and 6, which is 8
  // pixels, and 6 hits among them give 75 %.
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (WithinTolerance(s.m_lastSnapshot.At(x, y), expected, tolerance)) ++hits;
  // The area is multiplied as a double because 100000 by 100000 does not fit in an int.
  const double percent = 100.0 * static_cast<double>(hits) / (static_cast<double>(w) * h);
  Say("  %.1f %% of the region is %s\n", percent, args.Str(4).c_str());
  return percent;
}

// At least PERCENT of the region's pixels are that colour (a text's glyphs
// somewhere in a row, whatever their exact place).
void ExpectPixels(Session& s, const CommandArgs& args) {
  // Read before the region is scanned, so a PERCENT that is no number fails at once.
  const double wanted = args.Number(6);
  const double percent = RegionPercent(s, args);
  if (percent < wanted)
    throw HostError("only " + std::to_string(percent) + " % of the region is " + args.Str(4) + ", expected " +
                    args.Str(6) + " %");
}

// At most PERCENT % of the region is the colour: a text that must not be
// there, whatever the band behind it.
void ExpectPixelsAtMost(Session& s, const CommandArgs& args) {
  const double allowed = args.Number(6);
  const double percent = RegionPercent(s, args);
  // A share equal to the limit still passes.
  if (percent > allowed)
    throw HostError(std::to_string(percent) + " % of the region is " + args.Str(4) + ", at most " + args.Str(6) +
                    " % expected");
}

// The region's mean is one of the colours (a picture of a folder whose
// listing order the file system decides).
void ExpectRegionOneOf(Session& s, const CommandArgs& args) {
  const Rgb c =
      s.m_lastSnapshot.Mean(Coordinate(args, 0), Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3));
  Say("  region mean: measured %s\n", FormatRgb(c).c_str());
  // TOL stands before the colours here because their number is open: word 4 is the tolerance and
  // the words from 5 on are colours, of which the first match ends the check.
  const double tolerance = args.Number(4);
  for (std::size_t i = 5; i < args.Count(); ++i)
    if (WithinTolerance(c, ParseRgbHex(args.Str(i)), tolerance)) return;
  throw HostError("region mean is " + FormatRgb(c) + ", none of the colours given");
}

// The region's mean moved by more than the tolerance since the snapshot before.
void ExpectRegionChanged(Session& s, const CommandArgs& args) {
  // The same rectangle is measured in both snapshots, so two of them must have been taken before
  // this command has anything to compare.
  const int x = Coordinate(args, 0), y = Coordinate(args, 1), w = Coordinate(args, 2), h = Coordinate(args, 3);
  const Rgb now = s.m_lastSnapshot.Mean(x, y, w, h);
  const Rgb before = s.m_previousSnapshot.Mean(x, y, w, h);
  Say("  region mean: %s before, %s now\n", FormatRgb(before).c_str(), FormatRgb(now).c_str());
  if (WithinTolerance(now, before, args.Number(4)))
    throw HostError("region mean is still " + FormatRgb(now) + " (+- " + args.Str(4) + ")");
}

void ExpectRegion(Session& s, const CommandArgs& args) {
  const Rgb c =
      s.m_lastSnapshot.Mean(Coordinate(args, 0), Coordinate(args, 1), Coordinate(args, 2), Coordinate(args, 3));
  CheckColour(c, args, 4, "region mean");
}

// Reads the log as it stands at this moment and returns one entry per line with StripLogPrefix
// applied. Blank lines keep their place as entries, so callers that do not want them must skip
// them.
std::vector<std::string> ReadLogMessages(const std::wstring& path) {
  // The plug-in keeps the file open for writing: share everything.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw HostError("cannot open the plug-in log " + Narrow(path) + ": " + Win32ErrorText(GetLastError()));
  WinHandle file(h);
  std::string text;
  char buf[4096];
  DWORD got = 0;
  // ReadFile reports the end of a file as success with zero bytes, so the count has to be tested
  // as well or the loop would not end.
  while (ReadFile(file.Get(), buf, sizeof buf, &got, nullptr) && got > 0) {
    text.append(buf, got);
    // Tested after each block, so the text held in memory passes the limit by less than one
    // buffer.
    if (text.size() > (16u << 20)) throw HostError("the plug-in log is larger than 16 MB");
  }
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline is still taken, and a newline at the very end adds no empty
    // entry: "a\n\nb" and "a\n\nb\n" both give three entries, the middle one empty.
    if (end == std::string::npos) end = text.size();
    messages.push_back(StripLogPrefix(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return messages;
}

void ExpectLog(Session&, const CommandArgs& args) {
  const std::wstring path = PluginLogPath();
  const std::vector<std::string> messages = ReadLogMessages(path);
  const std::size_t missing = FirstMissingInOrder(messages, args.All());
  // The result is the index of the first wanted message that was not found, so an index equal to
  // the number of arguments means that none is missing.
  if (missing == args.Count()) {
    Say("  %zu messages found in order among %zu lines of %s\n", args.Count(), messages.size(), Narrow(path).c_str());
    return;
  }
  // Names the message found just before the missing one, since the search goes in order: with
  // three arguments and missing = 1, the text says that the second was not found after the first.
  // The whole log follows, so the failure can be read without opening the file.
  std::string text = "log message \"" + args.Str(missing) + "\" not found" +
                     (missing > 0 ? " after \"" + args.Str(missing - 1) + "\"" : std::string()) + "; the log holds:";
  for (const std::string& m : messages) text += "\n    " + m;
  throw HostError(text);
}

void ExpectLogCount(Session&, const CommandArgs& args) {
  const long expected = args.Int(1);
  const std::wstring path = PluginLogPath();
  const std::vector<std::string> messages = ReadLogMessages(path);
  // Counts lines, not occurrences: a line that matches adds one however often the text appears in
  // it.
  const auto count = std::count_if(messages.begin(), messages.end(),
                                   [&](const std::string& m) { return LogMessageMatches(m, args.Str(0)); });
  Say("  \"%s\" appears %ld times\n", args.Str(0).c_str(), static_cast<long>(count));
  // The count must be exact, so N = 0 is the way to demand that a message is absent.
  if (count != expected)
    throw HostError("\"" + args.Str(0) + "\" appears " + std::to_string(count) + " times, expected " +
                    std::to_string(expected));
}

void ExpectLogLast(Session&, const CommandArgs& args) {
  const std::vector<std::string> messages = ReadLogMessages(PluginLogPath());
  // Blank lines are dropped first, so an empty line at the end of the log does not hide the last
  // message. A log with no written line fails, and the error then shows an empty text.
  std::vector<std::string> written;
  for (const std::string& m : messages)
    if (!m.empty()) written.push_back(m);
  if (!written.empty() && LogMessageMatches(written.back(), args.Str(0))) return;
  throw HostError("the log's last line is \"" + (written.empty() ? std::string() : written.back()) + "\", not \"" +
                  args.Str(0) + "\"");
}

void ExpectExports(Session& s, const CommandArgs& args) {
  if (s.Plugin().Module() == nullptr) throw HostError("the library is not loaded");
  const ModuleExports exports = ReadModuleExports(s.Plugin().Module());
  std::string found;
  for (const std::string& n : exports.names) found += (found.empty() ? "" : ", ") + n;
  Say("  %lu exported functions, named: %s\n", exports.functionCount, found.c_str());
  // Both lists are sorted copies, so the script may give the names in whatever order it likes, but
  // a missing, extra or repeated name still fails. The text in found was built earlier and keeps
  // the module's own order.
  std::vector<std::string> have = exports.names;
  std::vector<std::string> want = args.All();
  std::sort(have.begin(), have.end());
  std::sort(want.begin(), want.end());
  if (have != want) throw HostError("the exports are [" + found + "]");
  // Reached only when the names agree. Three functions with two names, for instance, mean that one
  // can be reached by its number alone.
  if (exports.functionCount != exports.names.size())
    throw HostError("the library also exports functions by ordinal only");
}

// Constructing each element adds it to the registry during static initialisation, and nothing
// reads the array itself. The two numbers are the least and greatest count of words:
// expect-region-one-of needs 6, for the rectangle, TOL and at least one colour.
const CommandRegistration kCommands[] = {
    CommandRegistration({"expect-pixel", "expect-pixel X Y RRGGBB TOL", 4, 4, ExpectPixel}),
    CommandRegistration({"expect-region", "expect-region X Y W H RRGGBB TOL", 6, 6, ExpectRegion}),
    CommandRegistration({"expect-pixels", "expect-pixels X Y W H RRGGBB TOL PERCENT", 7, 7, ExpectPixels}),
    CommandRegistration(
        {"expect-pixels-at-most", "expect-pixels-at-most X Y W H RRGGBB TOL PERCENT", 7, 7, ExpectPixelsAtMost}),
    CommandRegistration({"expect-region-not", "expect-region-not X Y W H RRGGBB TOL", 6, 6, ExpectRegionNot}),
    CommandRegistration({"expect-log", "expect-log \"message\"...", 1, -1, ExpectLog}),
    CommandRegistration(
        {"expect-region-one-of", "expect-region-one-of X Y W H TOL RRGGBB...", 6, -1, ExpectRegionOneOf}),
    CommandRegistration({"expect-region-changed", "expect-region-changed X Y W H TOL", 5, 5, ExpectRegionChanged}),
    CommandRegistration({"expect-log-count", "expect-log-count \"message\" N", 2, 2, ExpectLogCount}),
    CommandRegistration({"expect-log-last", "expect-log-last \"message\"", 1, 1, ExpectLogLast}),
    CommandRegistration({"expect-exports", "expect-exports NAME...", 1, -1, ExpectExports}),
};

}  // namespace

}  // namespace belumira
