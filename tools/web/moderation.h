#pragma once
// The rules a guest's text meets before it reaches the queue: a per-guest
// rate limit, the screen's length, the operator's word list, and whether a
// person approves each text first.
//
// Threads: not locked; the desk calls it under its own lock.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tools/web/screen_text.h"

namespace belumira {

struct ModerationSettings {
  bool approval = true;            // every guest text waits for the operator
  int rateCount = 3;               // at most this many texts per guest ...
  int rateSeconds = 60;            // ... in this many seconds; 0 in either: no limit
  std::vector<std::string> words;  // a text holding one of them waits, flagged
  bool nicknames = false;          // the guest page offers a name, shown as "name: text"
  std::string title;               // the event, above the guest page's text box
  std::string rules;               // a short house-rules line under it
};

class Moderator {
 public:
  enum class Verdict { Wait, Hold, Show, Refuse };
  struct Decision {
    Verdict verdict = Verdict::Refuse;
    TextProblem problem = TextProblem::None;  // Refuse for the text itself
    bool rateLimited = false;                 // Refuse for too many texts
    std::string word;                         // Hold: the listed word found
  };

  void SetSettings(ModerationSettings s) { m_settings = std::move(s); }
  const ModerationSettings& Settings() const { return m_settings; }

  // Judges `text` (prepared in place) from `guest` at `now` seconds; a text
  // that is not refused counts against the guest's rate.
  Decision Judge(const std::string& guest, std::string& text, double now);

  // The first listed word in `text`, matched whole and without regard to
  // ASCII case; empty when none.
  std::string ListedWord(const std::string& text) const;

 private:
  ModerationSettings m_settings;
  std::map<std::string, std::deque<double>> m_recent;  // guest -> times of accepted texts
};

}  // namespace belumira
