#include "tools/web/moderation_desk.h"

#include <algorithm>
#include <cmath>

namespace belumira {

using nlohmann::json;

namespace {

// Journal payloads stay one line and readable whatever the texts hold.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

ScreenCommand TextCommand(ScreenCommand::Kind kind, const std::string& text) {
  ScreenCommand c;
  c.kind = kind;
  c.text = text;
  return c;
}

}  // namespace

DeskResult DeskError(int status, const std::string& text) { return DeskResult{status, json{{"error", text}}}; }

ModerationDesk::ModerationDesk(Journal& journal, ScreenDispatcher& dispatcher)
    : m_journal(journal), m_dispatcher(dispatcher) {
  m_moderator.SetSettings(m_board.Settings());
}

std::size_t ModerationDesk::Restore(const std::vector<std::string>& records) {
  std::lock_guard<std::mutex> g(m_lock);
  std::size_t bad = 0;
  for (const std::string& r : records) {
    const json e = json::parse(r, nullptr, false);
    if (e.is_discarded() || !m_board.Apply(e, true).empty()) ++bad;
  }
  m_moderator.SetSettings(m_board.Settings());
  return bad;
}

DeskResult ModerationDesk::Commit(const json& event, std::vector<ScreenCommand> commands, int okStatus) {
  if (std::string why = m_board.Apply(event, false); !why.empty())
    return DeskError(why == "no such message" ? 404 : 409, why);
  // Journal first: what the journal lacks never happened, after a crash too.
  if (!m_journal.Append(Dump(event))) return DeskError(500, m_journal.Error());
  m_board.Apply(event, true);
  for (ScreenCommand& c : commands) m_dispatcher.Post(std::move(c));
  return DeskResult{okStatus, json{{"ok", true}}};
}

DeskResult ModerationDesk::GuestSubmit(const std::string& guest, std::string text, double now) {
  std::lock_guard<std::mutex> g(m_lock);
  const Moderator::Decision d = m_moderator.Judge(guest, text, now);
  if (d.rateLimited) return DeskError(429, "too many messages: please wait a little");
  if (d.verdict == Moderator::Verdict::Refuse) return DeskError(422, TextProblemText(d.problem));
  const char* state = d.verdict == Moderator::Verdict::Show   ? "shown"
                      : d.verdict == Moderator::Verdict::Hold ? "held"
                                                              : "waiting";
  json e = {{"e", "submit"}, {"id", m_board.NextId()}, {"t", static_cast<std::int64_t>(std::floor(now))},
            {"from", "guest " + guest}, {"text", text}, {"state", state}};
  if (!d.word.empty()) e["word"] = d.word;
  std::vector<ScreenCommand> cmds;
  if (d.verdict == Moderator::Verdict::Show) cmds.push_back(TextCommand(ScreenCommand::Kind::Text, text));
  DeskResult r = Commit(e, std::move(cmds), 202);
  // The guest learns only that the text arrived, not the word that held it.
  if (r.status < 300) r.body = json{{"ok", true}, {"state", d.verdict == Moderator::Verdict::Show ? "shown" : "waiting"}};
  return r;
}

DeskResult ModerationDesk::OperatorSend(std::string text, double now) {
  std::lock_guard<std::mutex> g(m_lock);
  if (TextProblem p = PrepareScreenText(text); p != TextProblem::None) return DeskError(422, TextProblemText(p));
  const json e = {{"e", "submit"}, {"id", m_board.NextId()}, {"t", static_cast<std::int64_t>(std::floor(now))},
                  {"from", "operator"}, {"text", text}, {"state", "shown"}};
  return Commit(e, {TextCommand(ScreenCommand::Kind::Text, text)});
}

DeskResult ModerationDesk::Act(const std::string& action, std::uint64_t id, const json& body) {
  std::lock_guard<std::mutex> g(m_lock);
  const BoardMessage* m = m_board.Find(id);
  if (m == nullptr) return DeskError(404, "no such message");
  json e = {{"e", action}, {"id", id}};
  std::vector<ScreenCommand> cmds;
  if (action == "edit") {
    const auto t = body.find("text");
    if (!body.is_object() || t == body.end() || !t->is_string()) return DeskError(400, "the body needs a \"text\"");
    std::string text = t->get<std::string>();
    if (TextProblem p = PrepareScreenText(text); p != TextProblem::None) return DeskError(422, TextProblemText(p));
    e["text"] = text;
  } else if (action == "approve" || action == "resend") {
    cmds.push_back(TextCommand(ScreenCommand::Kind::Text, m->text));
  } else if (action == "remove") {
    cmds.push_back(TextCommand(ScreenCommand::Kind::DeleteText, m->text));
  } else if (action != "reject") {
    return DeskError(404, "unknown action " + action);
  }
  return Commit(e, std::move(cmds));
}

DeskResult ModerationDesk::Clear() {
  std::lock_guard<std::mutex> g(m_lock);
  ScreenCommand c;
  c.kind = ScreenCommand::Kind::Clear;
  return Commit(json{{"e", "clear"}}, {c});
}

DeskResult ModerationDesk::ChangeSettings(const json& body) {
  std::lock_guard<std::mutex> g(m_lock);
  if (!body.is_object()) return DeskError(400, "the settings must be a JSON object");
  const ModerationSettings& now = m_board.Settings();
  json words = json::array();
  for (const std::string& w : now.words) words.push_back(w);
  json e = {{"e", "settings"}, {"approval", now.approval}, {"rateCount", now.rateCount},
            {"rateSeconds", now.rateSeconds}, {"words", words}};
  for (const char* key : {"approval", "rateCount", "rateSeconds", "words"})
    if (body.contains(key)) e[key] = body[key];
  if (e["words"].is_array()) {
    // Blank entries would match nothing; drop them and repeated ones.
    json clean = json::array();
    for (const json& w : e["words"]) {
      if (!w.is_string()) return DeskError(400, "the word list must hold texts");
      std::string s = w.get<std::string>();
      PrepareScreenText(s);
      if (!s.empty() && std::find(clean.begin(), clean.end(), s) == clean.end()) clean.push_back(s);
    }
    if (clean.size() > 1000) return DeskError(413, "at most 1000 listed words");
    e["words"] = clean;
  }
  if (std::string why = m_board.Apply(e, false); !why.empty()) return DeskError(400, why);
  DeskResult r = Commit(e, {});
  if (r.status < 300) m_moderator.SetSettings(m_board.Settings());
  return r;
}

DeskResult ModerationDesk::Picture(std::shared_ptr<const std::vector<std::uint8_t>> data, std::uint32_t width,
                                   std::uint32_t height, const std::string& name, double now) {
  std::lock_guard<std::mutex> g(m_lock);
  ScreenCommand c;
  c.kind = ScreenCommand::Kind::Picture;
  c.width = width;
  c.height = height;
  const std::size_t bytes = data ? data->size() : 0;
  c.data = std::move(data);
  return Commit(json{{"e", "picture"}, {"t", static_cast<std::int64_t>(std::floor(now))}, {"name", name},
                     {"bytes", bytes}},
                {c});
}

DeskResult ModerationDesk::Attach(std::uint32_t handle, const std::string& title) {
  std::lock_guard<std::mutex> g(m_lock);
  ScreenCommand c;
  c.kind = ScreenCommand::Kind::Attach;
  c.handle = handle;
  return Commit(json{{"e", "attach"}, {"handle", handle}, {"title", title}}, {c});
}

DeskResult ModerationDesk::Detach() {
  std::lock_guard<std::mutex> g(m_lock);
  ScreenCommand c;
  c.kind = ScreenCommand::Kind::Detach;
  return Commit(json{{"e", "detach"}}, {c});
}

json ModerationDesk::State(std::size_t limit) const {
  std::lock_guard<std::mutex> g(m_lock);
  const ModerationSettings& s = m_board.Settings();
  json messages = json::array();
  const auto& all = m_board.Messages();
  std::size_t others = 0;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    // Every open message is listed, however old; of the rest the newest.
    const bool open = it->state == MessageState::Waiting || it->state == MessageState::Held;
    if (!open && others++ >= limit) continue;
    json m = {{"id", it->id}, {"time", it->time}, {"from", it->from}, {"text", it->text},
              {"state", MessageBoard::StateName(it->state)}, {"shown", it->shown}};
    if (!it->word.empty()) m["word"] = it->word;
    messages.push_back(std::move(m));
  }
  return json{{"approval", s.approval}, {"rateCount", s.rateCount}, {"rateSeconds", s.rateSeconds},
              {"words", s.words}, {"total", all.size()},
              {"waiting", m_board.CountIn(MessageState::Waiting) + m_board.CountIn(MessageState::Held)},
              {"attached", m_board.AttachedWindow()}, {"attachedTitle", m_board.AttachedTitle()},
              {"lastPicture", m_board.LastPicture()}, {"messages", messages}};
}

}  // namespace belumira
