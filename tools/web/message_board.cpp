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

bool GetId(const json& e, std::uint64_t& id) {
  const auto it = e.find("id");
  if (it == e.end() || !it->is_number_unsigned()) return false;
  id = it->get<std::uint64_t>();
  return true;
}

}  // namespace

const char* MessageBoard::StateName(MessageState s) {
  switch (s) {
    case MessageState::Waiting: return "waiting";
    case MessageState::Held: return "held";
    case MessageState::Shown: return "shown";
    case MessageState::Rejected: return "rejected";
    case MessageState::Removed: return "removed";
  }
  return "";
}

bool MessageBoard::StateFromName(const std::string& name, MessageState& s) {
  for (MessageState c : {MessageState::Waiting, MessageState::Held, MessageState::Shown, MessageState::Rejected,
                         MessageState::Removed}) {
    if (name == StateName(c)) {
      s = c;
      return true;
    }
  }
  return false;
}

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

std::string MessageBoard::Apply(const json& e, bool commit) {
  if (!e.is_object()) return "not an event";
  std::string kind;
  if (!GetString(e, "e", kind)) return "no event kind";

  if (kind == "submit") {
    BoardMessage m;
    std::string state;
    if (!GetId(e, m.id) || m.id < m_nextId) return "bad message id";
    if (!GetString(e, "from", m.from) || !GetString(e, "text", m.text) || !GetString(e, "state", state))
      return "incomplete message";
    if (!StateFromName(state, m.state) ||
        (m.state != MessageState::Waiting && m.state != MessageState::Held && m.state != MessageState::Shown))
      return "bad message state";
    if (const auto t = e.find("t"); t != e.end() && t->is_number_integer()) m.time = t->get<std::int64_t>();
    GetString(e, "word", m.word);
    if (m.state == MessageState::Shown) m.shown = 1;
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
    if (commit) m_settings = std::move(s);
    return {};
  }
  if (kind == "clear") {
    if (commit)
      for (BoardMessage& m : m_messages)
        if (m.state == MessageState::Shown) m.state = MessageState::Removed;
    return {};
  }
  if (kind == "picture") {
    std::string name;
    GetString(e, "name", name);
    if (commit) m_lastPicture = name;
    return {};
  }
  if (kind == "attach") {
    const auto h = e.find("handle");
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
  const bool open = s == MessageState::Waiting || s == MessageState::Held;
  if (kind == "edit") {
    std::string text;
    if (!GetString(e, "text", text)) return "no text";
    if (s == MessageState::Shown) return "the text is on the screen: delete it from the screen first";
    if (commit) m->text = text;
    return {};
  }
  if (kind == "approve" || kind == "reject") {
    if (!open) return std::string("the message is ") + StateName(s) + ", not waiting";
    if (commit) {
      m->state = kind == "approve" ? MessageState::Shown : MessageState::Rejected;
      if (kind == "approve") ++m->shown;
    }
    return {};
  }
  if (kind == "resend") {
    if (s != MessageState::Shown && s != MessageState::Removed) return "only a message that was shown can be sent again";
    if (commit) {
      m->state = MessageState::Shown;
      ++m->shown;
    }
    return {};
  }
  if (kind == "remove") {
    if (s != MessageState::Shown) return "the message is not on the screen";
    if (commit) m->state = MessageState::Removed;
    return {};
  }
  return "unknown event kind";
}

}  // namespace belumira
