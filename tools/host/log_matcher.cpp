/*
 * Compares log lines by their message text, ignoring the prefix and an optional hex code.
 * FirstMissingInOrder tests each message with LogMessageMatches and expects messages whose prefix
 * StripLogPrefix has already taken off.
 */
#include "tools/host/log_matcher.h"

#include <cctype>

namespace belumira {

std::string StripLogPrefix(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Digits (maybe a minus sign), '(', digits, "), ".
  std::size_t i = 0;
  if (i < line.size() && line[i] == '-') ++i;
  const std::size_t timeStart = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == timeStart || i >= line.size() || line[i] != '(') return std::string(line);
  const std::size_t lineStart = ++i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  // Here i is at most line.size(), so substr cannot throw. "12(345), ready" gives "ready".
  if (i == lineStart || line.substr(i, 3) != "), ") return std::string(line);
  return std::string(line.substr(i + 3));
}

bool LogMessageMatches(std::string_view message, std::string_view expected) {
  if (message == expected) return true;
  // The 11 extra characters are " 0x" and 8 digits: "error 0x80004005" (16) matches "error" (5).
  if (message.size() != expected.size() + 11 || message.substr(0, expected.size()) != expected) return false;
  const std::string_view value = message.substr(expected.size());
  if (value.substr(0, 3) != " 0x") return false;
  for (char c : value.substr(3))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::size_t FirstMissingInOrder(const std::vector<std::string>& messages, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (std::size_t e = 0; e < expected.size(); ++e) {
    while (at < messages.size() && !LogMessageMatches(messages[at], expected[e])) ++at;
    if (at == messages.size()) return e;
    // Steps past the match, so an entry expected twice needs two messages.
    ++at;
  }
  return expected.size();
}

}  // namespace belumira
