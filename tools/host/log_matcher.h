#pragma once
// Reads the plug-in's log lines back for order checks. A line is
// "<time>(<source line>), <message>" or the same with " 0x%08X" after the
// message; checks compare the message only.
#include <string>
#include <string_view>
#include <vector>

namespace belumira {

// The message part of a log line (the line itself when it has no prefix).
std::string StripLogPrefix(std::string_view line);
// The message is `expected`, or `expected` followed by " 0x" and 8 hex digits.
bool LogMessageMatches(std::string_view message, std::string_view expected);
// Index of the first expected message not found in order after the previous
// one; expected.size() when all are there.
std::size_t FirstMissingInOrder(const std::vector<std::string>& messages, const std::vector<std::string>& expected);

}  // namespace belumira
