/*
 * Judges guests' texts against the rules set by the operator. Judge prepares the text, then books
 * it in the guest's rate window, then searches it for listed words, so a text that cannot be shown
 * takes no place in the window.
 */
#include "tools/web/moderation.h"

#include <cctype>

namespace belumira {

namespace {

// std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F may
// be.
char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Bytes of multi-byte UTF-8 count as letters, so a listed word is not found
// inside a longer word in any script.
bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u);
}

bool MatchesAt(const std::string& text, std::size_t at, const std::string& word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (Fold(text[at + k]) != Fold(word[k])) return false;
  // An edge needs a boundary only where the listed word itself has a word byte: "art" is not found
  // in "start", but "#art" is found in "x#art".
  const bool startOk = at == 0 || !IsWordByte(text[at - 1]) || !IsWordByte(word.front());
  const std::size_t end = at + word.size();
  const bool endOk = end == text.size() || !IsWordByte(text[end]) || !IsWordByte(word.back());
  return startOk && endOk;
}

}  // namespace

std::string Moderator::ListedWord(const std::string& text) const {
  for (const std::string& w : m_settings.words) {
    if (w.empty()) continue;
    for (std::size_t at = 0; at + w.size() <= text.size(); ++at)
      if (MatchesAt(text, at, w)) return w;
  }
  return {};
}

Moderator::Decision Moderator::Judge(const std::string& guest, std::string& text, double now) {
  Decision d;
  d.problem = PrepareScreenText(text);
  if (d.problem != TextProblem::None) return d;

  const bool limited = m_settings.rateCount > 0 && m_settings.rateSeconds > 0;
  if (limited) {
    // The window slides. With 3 texts in 60 s, sent at 0, 10 and 20, one at 30 is refused and not
    // recorded; at 60 the first has expired and a new one passes.
    auto& times = m_recent[guest];
    while (!times.empty() && now - times.front() >= m_settings.rateSeconds) times.pop_front();
    if (times.size() >= static_cast<std::size_t>(m_settings.rateCount)) {
      d.rateLimited = true;
      return d;
    }
    times.push_back(now);
    // Guests who went quiet are forgotten, so the map stays small.
    if (m_recent.size() > 4096) {
      for (auto it = m_recent.begin(); it != m_recent.end();) {
        if (it->second.empty() || now - it->second.back() >= m_settings.rateSeconds)
          it = m_recent.erase(it);
        else
          ++it;
      }
    }
  }
  d.word = ListedWord(text);
  if (!d.word.empty())
    d.verdict = Verdict::Hold;
  else
    d.verdict = m_settings.approval ? Verdict::Wait : Verdict::Show;
  return d;
}

}  // namespace belumira
