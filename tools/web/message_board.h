#pragma once
// Every message the desk has seen and where it stands, rebuilt from the
// journal's events at start and changed by the same events afterwards, so
// the journal's replay and the live path cannot differ.
//
// Events (JSON objects, key "e"):
//   submit  id t from text state ("waiting" | "held" | "shown") [word]
//   edit    id text                 (not while the text is on screen)
//   approve id                      waiting/held -> shown
//   reject  id                      waiting/held -> rejected
//   resend  id                      shown/removed -> shown
//   remove  id                      shown -> removed (deleted from the screen)
//   clear                           every shown -> removed
//   settings approval rateCount rateSeconds words
//   picture t name bytes; attach handle title; detach   (kept as the screen's state)
//
// Threads: not locked; the desk calls it under its own lock.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/web/moderation.h"

namespace belumira {

enum class MessageState { Waiting, Held, Shown, Rejected, Removed };

struct BoardMessage {
  std::uint64_t id = 0;
  std::int64_t time = 0;  // seconds since 1970
  std::string from;
  std::string text;
  MessageState state = MessageState::Waiting;
  std::string word;  // held: the listed word found
  int shown = 0;     // how many times it went to the screen
};

class MessageBoard {
 public:
  // Checks `event` against the board; with `commit` also applies it. An
  // empty result means it is (or would be) applied; otherwise the reason.
  std::string Apply(const nlohmann::json& event, bool commit);

  const std::vector<BoardMessage>& Messages() const { return m_messages; }
  const BoardMessage* Find(std::uint64_t id) const;
  std::uint64_t NextId() const { return m_nextId; }
  const ModerationSettings& Settings() const { return m_settings; }
  std::size_t CountIn(MessageState s) const;

  std::uint32_t AttachedWindow() const { return m_attached; }
  const std::string& AttachedTitle() const { return m_attachedTitle; }
  const std::string& LastPicture() const { return m_lastPicture; }

  static const char* StateName(MessageState s);
  static bool StateFromName(const std::string& name, MessageState& s);

 private:
  BoardMessage* FindMutable(std::uint64_t id);

  std::vector<BoardMessage> m_messages;  // in id order
  std::uint64_t m_nextId = 1;
  ModerationSettings m_settings;
  std::uint32_t m_attached = 0;
  std::string m_attachedTitle;
  std::string m_lastPicture;
};

}  // namespace belumira
