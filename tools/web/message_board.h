#pragma once
// Every message the desk has seen and where it stands, rebuilt from the
// journal's events at start and changed by the same events afterwards, so
// the journal's replay and the live path cannot differ.
//
// Events (JSON objects, key "e"):
//   submit  id t from text state ("waiting" | "held" | "sending") [word gid addr name]
//   edit    id text                 (not while the text is on its way or shown)
//   approve id                      waiting/held/rejected -> sending
//   reject  id                      waiting/held -> rejected
//   restore id                      rejected -> waiting (the undo of reject)
//   resend  id                      sending/shown/removed -> sending
//   remove  id                      sending/shown -> removed (deleted from the screen)
//   move    id dir ("up" | "down")  a waiting/held message changes places with
//                                   the next one up or down among those waiting
//   delivered id                    the pipe took one of its sends: sending -> shown
//   clear                           every sending/shown -> removed
//   settings approval rateCount rateSeconds words [nicknames title rules]
//   block gid addr; unblock gid addr   (a guest's phone id and address)
//   repeat-add rid text every; repeat-pause rid; repeat-resume rid; repeat-remove rid
//                                   (texts the operator keeps, shown every `every` seconds)
//   picture t name bytes; picture-off; attach handle title; detach
//                                   (kept as the screen's state)
// A text is "sending" from its approval until the pipe write for it
// succeeded; only a "delivered" record makes it "shown". Older journals
// wrote "shown" at approval; those records read as delivered.
//
// Threads: not locked; the desk calls it under its own lock.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/web/moderation.h"

namespace belumira {

enum class MessageState { Waiting, Held, Sending, Shown, Rejected, Removed };

struct BoardMessage {
  std::uint64_t id = 0;
  std::uint64_t version = 1;  // grows with every decision on it, not with deliveries
  std::int64_t time = 0;      // seconds since 1970
  std::string from;
  std::string text;
  MessageState state = MessageState::Waiting;
  std::string word;        // held: the listed word found
  std::string lastAction;  // what the last decision was ("approved", ...)
  std::string guestId;     // the id the guest page keeps; empty for the operator's
  std::string address;     // the guest's address
  std::string name;        // the guest's nickname, if given
  int shown = 0;           // how many of its sends the pipe took
  int pending = 0;         // sends handed to the pipe, not yet taken
  // Its place in the list, highest first: its id until a move swaps it with
  // a neighbour's. A move is no decision on the message: its version stays.
  std::uint64_t rank = 0;
};

class MessageBoard {
 public:
  // Checks `event` against the board; with `commit` also applies it. An
  // empty result means it is (or would be) applied; otherwise the reason.
  std::string Apply(const nlohmann::json& event, bool commit);

  const std::vector<BoardMessage>& Messages() const { return m_messages; }  // in id order
  // The messages as the desk lists them: highest rank first.
  std::vector<const BoardMessage*> InListOrder() const;
  const BoardMessage* Find(std::uint64_t id) const;
  std::uint64_t NextId() const { return m_nextId; }
  const ModerationSettings& Settings() const { return m_settings; }
  std::size_t CountIn(MessageState s) const;
  // The texts a clear would take off the screen (sending or shown).
  std::vector<std::uint64_t> OnScreenIds() const;

  struct Block {
    std::string guestId;
    std::string address;
  };
  const std::vector<Block>& Blocks() const { return m_blocks; }
  bool IsBlocked(const std::string& guestId, const std::string& address) const;

  struct Repeat {
    std::uint64_t id = 0;
    std::string text;
    int everySeconds = 600;
    bool paused = false;
  };
  const std::vector<Repeat>& Repeats() const { return m_repeats; }
  std::uint64_t NextRepeatId() const { return m_nextRepeat; }

  std::uint32_t AttachedWindow() const { return m_attached; }
  const std::string& AttachedTitle() const { return m_attachedTitle; }
  const std::string& LastPicture() const { return m_lastPicture; }

  static const char* StateName(MessageState s);
  static bool StateFromName(const std::string& name, MessageState& s);
  static bool IsOpen(MessageState s) { return s == MessageState::Waiting || s == MessageState::Held; }
  static bool IsOnScreen(MessageState s) { return s == MessageState::Sending || s == MessageState::Shown; }

 private:
  BoardMessage* FindMutable(std::uint64_t id);

  std::vector<BoardMessage> m_messages;  // in id order
  std::uint64_t m_nextId = 1;
  ModerationSettings m_settings;
  std::vector<Block> m_blocks;
  std::vector<Repeat> m_repeats;
  std::uint64_t m_nextRepeat = 1;
  std::uint32_t m_attached = 0;
  std::string m_attachedTitle;
  std::string m_lastPicture;
};

}  // namespace belumira
