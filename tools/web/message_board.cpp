/*
 * Applies journal events to the state of the board: messages, settings, blocks, repeating texts,
 * attached window and last picture. Apply is the one place that changes any of it; the other
 * methods look things up. It first handles the kinds that do not name an existing message,
 * returning from each, then finds the message by id and checks the kind against its present state.
 * Messages are appended in id order and never erased, only moved to another state, which the
 * lookup by id relies on.
 */
#include "tools/web/message_board.h"

#include <algorithm>

namespace belumira {

using nlohmann::json;

namespace {

bool GetString(const json& e, const char* key, std::string& out) {
  const auto it = e.find(key);
  if (it == e.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Only an unsigned whole number passes: -1, 2.0 and "2" are refused. An id put into the JSON from
// a signed C++ int is stored as signed and refused too.
bool GetId(const json& e, std::uint64_t& id) {
  const auto it = e.find("id");
  if (it == e.end() || !it->is_number_unsigned()) return false;
  id = it->get<std::uint64_t>();
  return true;
}

}  // namespace

const char* MessageBoard::StateName(MessageState s) {
  switch (s) {
    case MessageState::Waiting:
      return "waiting";
    case MessageState::Held:
      return "held";
    case MessageState::Sending:
      return "sending";
    case MessageState::Shown:
      return "shown";
    case MessageState::Rejected:
      return "rejected";
    case MessageState::Removed:
      return "removed";
  }
  return "";
}

// Tries each state's name in turn; a state added to the enum must be added to this list too, or
// its name is not recognised. `s` is untouched on failure.
bool MessageBoard::StateFromName(const std::string& name, MessageState& s) {
  for (MessageState c : {MessageState::Waiting, MessageState::Held, MessageState::Sending, MessageState::Shown,
                         MessageState::Rejected, MessageState::Removed}) {
    if (name == StateName(c)) {
      s = c;
      return true;
    }
  }
  return false;
}

// Binary search, so m_messages must stay sorted by id; Apply keeps it so by refusing a submit
// below m_nextId. lower_bound gives the first id not below the one sought, hence the equality
// test. The pointer holds only until the next submit, which may move the vector's elements.
const BoardMessage* MessageBoard::Find(std::uint64_t id) const {
  const auto it = std::lower_bound(m_messages.begin(), m_messages.end(), id,
                                   [](const BoardMessage& m, std::uint64_t v) { return m.id < v; });
  return it != m_messages.end() && it->id == id ? &*it : nullptr;
}

BoardMessage* MessageBoard::FindMutable(std::uint64_t id) { return const_cast<BoardMessage*>(Find(id)); }

std::size_t MessageBoard::CountIn(MessageState s) const {
  return static_cast<std::size_t>(
      std::count_if(m_messages.begin(), m_messages.end(), [s](const BoardMessage& m) { return m.state == s; }));
}

// Either a matching guest id or a matching address is enough. The empty tests keep a block without
// an address from matching every guest whose address is empty.
bool MessageBoard::IsBlocked(const std::string& guestId, const std::string& address) const {
  for (const Block& b : m_blocks)
    if ((!b.guestId.empty() && b.guestId == guestId) || (!b.address.empty() && b.address == address)) return true;
  return false;
}

std::vector<std::uint64_t> MessageBoard::OnScreenIds() const {
  std::vector<std::uint64_t> ids;
  for (const BoardMessage& m : m_messages)
    if (IsOnScreen(m.state)) ids.push_back(m.id);
  return ids;
}

std::vector<const BoardMessage*> MessageBoard::InListOrder() const {
  std::vector<const BoardMessage*> list;
  list.reserve(m_messages.size());
  for (const BoardMessage& m : m_messages) list.push_back(&m);
  // Ranks stay distinct, as each starts as the message's id and a move only swaps two of them, so
  // the order is never ambiguous.
  std::sort(list.begin(), list.end(), [](const BoardMessage* a, const BoardMessage* b) { return a->rank > b->rank; });
  return list;
}

// Every check comes before the first change, so a refused event leaves the board as it was, and a
// call without `commit` gives the answer a commit would, touching nothing.
std::string MessageBoard::Apply(const json& e, bool commit) {
  if (!e.is_object()) return "not an event";
  std::string kind;
  if (!GetString(e, "e", kind)) return "no event kind";

  if (kind == "submit") {
    BoardMessage m;
    std::string state;
    // Ids may skip but not go back: with m_nextId 5, 5 and 9 pass and 4 is refused.
    if (!GetId(e, m.id) || m.id < m_nextId) return "bad message id";
    if (!GetString(e, "from", m.from) || !GetString(e, "text", m.text) || !GetString(e, "state", state))
      return "incomplete message";
    if (!StateFromName(state, m.state) || (!IsOpen(m.state) && !IsOnScreen(m.state))) return "bad message state";
    if (const auto t = e.find("t"); t != e.end() && t->is_number_integer()) m.time = t->get<std::int64_t>();
    // These four are optional: a missing or non-text value leaves the field empty.
    GetString(e, "word", m.word);
    GetString(e, "gid", m.guestId);
    GetString(e, "addr", m.address);
    GetString(e, "name", m.name);
    m.lastAction = "sent";
    m.rank = m.id;
    if (m.state == MessageState::Shown) m.shown = 1;  // an older journal's
    // This message skips approval, so its first send is counted here.
    if (m.state == MessageState::Sending) m.pending = 1;
    if (commit) {
      m_nextId = m.id + 1;
      m_messages.push_back(std::move(m));
    }
    return {};
  }
  if (kind == "settings") {
    ModerationSettings s;
    const auto approval = e.find("approval");
    const auto count = e.find("rateCount");
    const auto seconds = e.find("rateSeconds");
    const auto words = e.find("words");
    if (approval == e.end() || !approval->is_boolean() || count == e.end() || !count->is_number_integer() ||
        seconds == e.end() || !seconds->is_number_integer() || words == e.end() || !words->is_array())
      return "incomplete settings";
    s.approval = approval->get<bool>();
    const auto c = count->get<std::int64_t>();
    const auto sec = seconds->get<std::int64_t>();
    if (c < 0 || c > 10000 || sec < 0 || sec > 86400) return "rate limit out of range";
    s.rateCount = static_cast<int>(c);
    s.rateSeconds = static_cast<int>(sec);
    for (const json& w : *words) {
      if (!w.is_string()) return "a listed word is not a text";
      s.words.push_back(w.get<std::string>());
    }
    // The settings are replaced as a whole: when left out, nicknames turns false and title and
    // rules fall back to their defaults, not to the present values.
    const auto nicknames = e.find("nicknames");
    if (nicknames != e.end() && !nicknames->is_boolean()) return "nicknames must be true or false";
    s.nicknames = nicknames != e.end() && nicknames->get<bool>();
    for (const auto& [key, out] : {std::pair<const char*, std::string*>{"title", &s.title}, {"rules", &s.rules}}) {
      const auto it = e.find(key);
      if (it == e.end()) continue;
      if (!it->is_string()) return std::string(key) + " must be a text";
      *out = it->get<std::string>();
    }
    if (commit) m_settings = std::move(s);
    return {};
  }
  if (kind.rfind("repeat-", 0) == 0) {
    const auto rid = e.find("rid");
    if (rid == e.end() || !rid->is_number_unsigned()) return "no repeating message id";
    const std::uint64_t id = rid->get<std::uint64_t>();
    if (kind == "repeat-add") {
      Repeat r;
      r.id = id;
      const auto every = e.find("every");
      if (id < m_nextRepeat || !GetString(e, "text", r.text) || every == e.end() || !every->is_number_integer())
        return "incomplete repeating message";
      const auto seconds = every->get<std::int64_t>();
      if (seconds < 10 || seconds > 86400) return "a repeating message goes every 10 s to 24 h";
      r.everySeconds = static_cast<int>(seconds);
      if (commit) {
        m_nextRepeat = id + 1;
        m_repeats.push_back(std::move(r));
      }
      return {};
    }
    const auto it = std::find_if(m_repeats.begin(), m_repeats.end(), [id](const Repeat& r) { return r.id == id; });
    if (it == m_repeats.end()) return "no such repeating message";
    if (kind == "repeat-pause" || kind == "repeat-resume") {
      const bool pause = kind == "repeat-pause";
      if (it->paused == pause) return pause ? "it is paused already" : "it is running already";
      if (commit) it->paused = pause;
      return {};
    }
    if (kind == "repeat-remove") {
      if (commit) m_repeats.erase(it);
      return {};
    }
    return "unknown event kind";
  }
  if (kind == "block" || kind == "unblock") {
    Block b;
    GetString(e, "gid", b.guestId);
    GetString(e, "addr", b.address);
    if (b.guestId.empty() && b.address.empty()) return "no guest to block";
    // Both fields must match, so an unblock has to name the same pair as the block: the id alone
    // does not lift a block made with id and address.
    const auto same = [&b](const Block& x) { return x.guestId == b.guestId && x.address == b.address; };
    const auto it = std::find_if(m_blocks.begin(), m_blocks.end(), same);
    if (kind == "block" && it != m_blocks.end()) return "the guest is blocked already";
    if (kind == "unblock" && it == m_blocks.end()) return "the guest is not blocked";
    if (commit) {
      if (kind == "block")
        m_blocks.push_back(b);
      else
        m_blocks.erase(it);
    }
    return {};
  }
  if (kind == "clear") {
    if (commit)
      for (BoardMessage& m : m_messages)
        if (IsOnScreen(m.state)) {
          // pending is left alone, so a delivery still under way is counted later; it does not
          // bring the text back, as "delivered" changes the state of sending messages only.
          m.state = MessageState::Removed;
          m.lastAction = "cleared";
          ++m.version;
        }
    return {};
  }
  if (kind == "picture") {
    std::string name;
    GetString(e, "name", name);
    if (commit) m_lastPicture = name.empty() ? "picture" : name;
    return {};
  }
  if (kind == "picture-off") {
    if (commit) m_lastPicture.clear();
    return {};
  }
  if (kind == "attach") {
    const auto h = e.find("handle");
    // The handle is kept in 32 bits; a larger number is refused rather than cut short.
    if (h == e.end() || !h->is_number_unsigned() || h->get<std::uint64_t>() > 0xFFFFFFFFull) return "bad window handle";
    std::string title;
    GetString(e, "title", title);
    if (commit) {
      m_attached = static_cast<std::uint32_t>(h->get<std::uint64_t>());
      m_attachedTitle = title;
    }
    return {};
  }
  if (kind == "detach") {
    if (commit) {
      m_attached = 0;
      m_attachedTitle.clear();
    }
    return {};
  }

  std::uint64_t id = 0;
  if (!GetId(e, id)) return "no message id";
  BoardMessage* m = FindMutable(id);
  if (m == nullptr) return "no such message";
  const MessageState s = m->state;
  const std::string now =
      std::string("the message is ") + (s == MessageState::Sending ? "on its way to the screen" : StateName(s));
  MessageState next = s;
  const char* action = "";
  if (kind == "delivered") {
    // Not a decision: it does not change the version a desk acts on.
    if (commit) {
      // With two sends pending, the first delivery leaves the message sending (pending 1) and the
      // second makes it shown.
      if (m->pending > 0) --m->pending;
      ++m->shown;
      if (s == MessageState::Sending && m->pending == 0) m->state = MessageState::Shown;
    }
    return {};
  }
  if (kind == "move") {
    std::string dir;
    if (!GetString(e, "dir", dir) || (dir != "up" && dir != "down")) return "a move goes \"up\" or \"down\"";
    if (!IsOpen(s)) return now + ", not waiting";
    const bool up = dir == "up";
    // Finds the nearest waiting or held neighbour: the lowest rank above for up, the highest below
    // for down. With open ranks 3, 5 and 8, moving 3 up swaps it with 5.
    BoardMessage* other = nullptr;
    for (BoardMessage& n : m_messages) {
      if (!IsOpen(n.state) || (up ? n.rank <= m->rank : n.rank >= m->rank)) continue;
      if (other == nullptr || (up ? n.rank < other->rank : n.rank > other->rank)) other = &n;
    }
    if (other == nullptr)
      return std::string("the message is ") + (up ? "first" : "last") + " of the waiting ones already";
    if (commit) std::swap(m->rank, other->rank);
    return {};
  }
  std::string text;
  if (kind == "edit") {
    if (!GetString(e, "text", text)) return "no text";
    // Waiting, held, rejected and removed messages can be edited, and keep their state.
    if (IsOnScreen(s)) return now + ": delete it from the screen first";
    action = "edited";
  } else if (kind == "approve") {
    if (!IsOpen(s) && s != MessageState::Rejected) return now + ", not waiting";
    next = MessageState::Sending;
    action = "approved";
  } else if (kind == "reject") {
    if (!IsOpen(s)) return now + ", not waiting";
    next = MessageState::Rejected;
    action = "rejected";
  } else if (kind == "restore") {
    if (s != MessageState::Rejected) return now + ", not rejected";
    // A message with a listed word goes back to held; the word is the one recorded at submit, even
    // after an edit.
    next = m->word.empty() ? MessageState::Waiting : MessageState::Held;
    action = "brought back";
  } else if (kind == "resend") {
    if (!IsOnScreen(s) && s != MessageState::Removed) return now + ": only a message that was shown can be sent again";
    next = MessageState::Sending;
    action = "sent again";
  } else if (kind == "remove") {
    if (!IsOnScreen(s)) return now + ", not on the screen";
    next = MessageState::Removed;
    action = "deleted from the screen";
  } else {
    return "unknown event kind";
  }
  if (commit) {
    if (kind == "edit") m->text = text;
    // pending counts sends, not messages: a resend while the first send is still out raises it
    // from 1 to 2, and two deliveries are then awaited.
    if (next == MessageState::Sending) ++m->pending;
    m->state = next;
    m->lastAction = action;
    ++m->version;
  }
  return {};
}

}  // namespace belumira
