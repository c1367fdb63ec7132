/*
 * Turns guest and operator requests into board events and screen commands. A decision is built as
 * a JSON event and handed to Commit, which checks it, journals it, applies it to the board, posts
 * its commands and announces the change. Delivery reports come back on the dispatcher's worker
 * through DeliveryLink and end in Delivered, which journals its own event. At a start, Restore
 * replays the journalled events, and SendUndelivered then posts the unfinished sends again.
 * Repeating messages take another path: Tick posts them straight to the dispatcher, without an
 * event per send.
 */
#include "tools/web/moderation_desk.h"

#include <algorithm>
#include <cmath>

namespace belumira {

using nlohmann::json;

namespace {

// Journal payloads stay one line and readable whatever the texts hold.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Rounds down, so 1700.9 becomes 1700; events carry whole seconds.
std::int64_t Seconds(double now) { return static_cast<std::int64_t>(std::floor(now)); }

// Counted in UTF-8 bytes after PrepareScreenText, so sixteen two-byte letters just fit.
constexpr std::size_t kMaxNickname = 32;
constexpr std::size_t kMaxGuestLine = 300;  // the guest page's title and house rules

}  // namespace

// Lets the dispatcher's worker report a delivery to a desk that may be gone
// by then (the worker outlives it at shutdown).
struct ModerationDesk::DeliveryLink {
  // Held for the whole report, not just while the pointer is read; that is what makes the
  // destructor wait for a report in progress.
  Mutex lock;
  ModerationDesk* desk TS_GUARDED_BY(lock) = nullptr;
};

DeskResult DeskError(int status, const std::string& text) { return DeskResult{status, json{{"error", text}}}; }

ModerationDesk::ModerationDesk(Journal& journal, ScreenDispatcher& dispatcher)
    : m_journal(journal), m_dispatcher(dispatcher), m_link(std::make_shared<DeliveryLink>()) {
  {
    // The moderator holds its own copy of the settings, separate from the board's. It has to be
    // refreshed wherever the board's may have changed: here, in Restore and in ChangeSettings.
    MutexLock g(m_lock);
    m_moderator.SetSettings(m_board.Settings());
  }
  // Never inside m_lock: the link's lock comes first (Delivered).
  MutexLock l(m_link->lock);
  m_link->desk = this;
}

ModerationDesk::~ModerationDesk() {
  // Waits for a Delivered call that is under way; later reports find a null desk and do nothing.
  // The members are destroyed only after this body, so no report meets a half-destroyed desk.
  MutexLock l(m_link->lock);
  m_link->desk = nullptr;
}

json ModerationDesk::MessageJson(const BoardMessage& m) const {
  json j = {{"id", m.id},       {"version", m.version}, {"time", m.time},
            {"from", m.from},   {"text", m.text},       {"state", MessageBoard::StateName(m.state)},
            {"shown", m.shown}, {"pending", m.pending}, {"lastAction", m.lastAction}};
  if (!m.word.empty()) j["word"] = m.word;
  if (!m.name.empty()) j["name"] = m.name;
  if (!m.guestId.empty() || !m.address.empty()) {
    j["gid"] = m.guestId;
    j["addr"] = m.address;
    // Looked up at each call rather than stored with the message, so a block or unblock also shows
    // on the older messages of that phone.
    j["blocked"] = m_board.IsBlocked(m.guestId, m.address);
  }
  return j;
}

std::size_t ModerationDesk::Restore(const std::vector<std::string>& records) {
  MutexLock g(m_lock);
  std::size_t bad = 0;
  for (const std::string& r : records) {
    // With exceptions turned off, a broken line gives a discarded value instead of a throw; it is
    // counted and the replay goes on with the next record.
    const json e = json::parse(r, nullptr, false);
    if (e.is_discarded() || !m_board.Apply(e, true).empty()) ++bad;
  }
  m_moderator.SetSettings(m_board.Settings());
  Changed();
  return bad;
}

std::size_t ModerationDesk::SendUndelivered() {
  MutexLock g(m_lock);
  std::size_t n = 0;
  // A message with pending 2 is posted twice and adds 2 to the result. Nothing is journalled here,
  // because the journal already holds these sends.
  for (const BoardMessage& m : m_board.Messages())
    for (int k = 0; k < m.pending; ++k, ++n) m_dispatcher.Post(TextCommand(m.id, m.text));
  return n;
}

void ModerationDesk::Changed() {
  // Raised before the listener runs, so whoever it wakes finds the new number.
  ++m_rev;
  if (m_onChange) m_onChange();
}

void ModerationDesk::OnChange(std::function<void()> listener) {
  MutexLock g(m_lock);
  m_onChange = std::move(listener);
}

std::uint64_t ModerationDesk::Revision() const {
  MutexLock g(m_lock);
  return m_rev;
}

ScreenCommand ModerationDesk::TextCommand(std::uint64_t id, const std::string& text) {
  ScreenCommand c;
  c.kind = ScreenCommand::Kind::Text;
  c.text = text;
  // The command may sit in the dispatcher's queue after the desk is gone. A weak pointer lets it
  // find that out without keeping the link alive; the message id travels by value.
  std::weak_ptr<DeliveryLink> link = m_link;
  c.delivered = [link, id] {
    if (const auto l = link.lock()) {
      // The link's lock is taken first and m_lock second, inside Delivered. Code that holds m_lock
      // must therefore not take the link's lock, or the two threads could deadlock.
      MutexLock g(l->lock);
      if (l->desk != nullptr) l->desk->Delivered(id);
    }
  };
  return c;
}

ScreenCommand ModerationDesk::OtherCommand(ScreenCommand::Kind kind) {
  // Id 0 marks a command that belongs to no message: its delivery raises the revision but writes
  // no "delivered" event.
  ScreenCommand c = TextCommand(0, {});
  c.kind = kind;
  return c;
}

void ModerationDesk::Delivered(std::uint64_t id) {
  MutexLock g(m_lock);
  if (id != 0) {
    const json e = {{"e", "delivered"}, {"id", id}};
    // Shown it is, even if the journal cannot say so any more (its error
    // is reported on the next decision).
    m_journal.Append(Dump(e));
    m_board.Apply(e, true);
  }
  Changed();
}

DeskResult ModerationDesk::Commit(const json& event, std::vector<ScreenCommand> commands, int okStatus) {
  // The first Apply, with false, is the check; the second, with true, makes the change once the
  // event is journalled. The caller holds m_lock throughout, so nothing can alter the board
  // between the two, and commands are posted in the order of the journal.
  if (std::string why = m_board.Apply(event, false); !why.empty()) {
    if (why == "no such message") return DeskError(404, why);
    DeskResult r = DeskError(409, why);
    // A refusal carries the message as it stands now, so the page can correct its view. Events
    // about repeats use "rid" instead of "id" and so get the plain error.
    if (const auto id = event.find("id"); id != event.end() && id->is_number_unsigned())
      if (const BoardMessage* m = m_board.Find(id->get<std::uint64_t>())) {
        r.body["state"] = MessageBoard::StateName(m->state);
        r.body["version"] = m->version;
        r.body["message"] = MessageJson(*m);
      }
    return r;
  }
  // Journal first: what the journal lacks never happened, after a crash too.
  if (!m_journal.Append(Dump(event))) return DeskError(500, m_journal.Error());
  m_board.Apply(event, true);
  for (ScreenCommand& c : commands) m_dispatcher.Post(std::move(c));
  Changed();
  json ok = {{"ok", true}};
  // Looked up again after Apply, so the reply shows the message as the event left it.
  if (const auto id = event.find("id"); id != event.end() && id->is_number_unsigned())
    if (const BoardMessage* m = m_board.Find(id->get<std::uint64_t>())) ok["message"] = MessageJson(*m);
  return DeskResult{okStatus, ok};
}

DeskResult ModerationDesk::GuestSubmit(const std::string& guest, std::string text, double now,
                                       const std::string& guestId, std::string name) {
  MutexLock g(m_lock);
  // Comes before the rate limit and the journal, so a blocked phone leaves no trace in either.
  if (m_board.IsBlocked(guestId, guest)) return DeskError(403, "the operator does not take messages from this phone");
  if (m_board.Settings().nicknames) {
    // The result is not looked at: a name that is empty after preparation simply counts as no
    // nickname.
    PrepareScreenText(name);
    if (name.size() > kMaxNickname) return DeskError(422, "the name is longer than 32 bytes");
    // On the screen as "name: text", counted whole against the screen's length.
    if (!name.empty()) text = name + ": " + text;
  } else {
    name.clear();
  }
  // The nickname is already in front, so a listed word in the name holds the text too. Judge also
  // prepares `text` in place, and that prepared form is what is journalled and sent.
  const Moderator::Decision d = m_moderator.Judge(guest, text, now);
  if (d.rateLimited) return DeskError(429, "too many messages: please wait a little");
  if (d.verdict == Moderator::Verdict::Refuse) return DeskError(422, TextProblemText(d.problem));
  const bool show = d.verdict == Moderator::Verdict::Show;
  const char* state = show ? "sending" : d.verdict == Moderator::Verdict::Hold ? "held" : "waiting";
  // Taken under the same lock as the Commit below, so two guests cannot be given the same id.
  const std::uint64_t id = m_board.NextId();
  json e = {{"e", "submit"}, {"id", id},      {"t", Seconds(now)}, {"from", "guest " + guest},
            {"text", text},  {"state", state}};
  if (!d.word.empty()) e["word"] = d.word;
  if (!guestId.empty()) e["gid"] = guestId;
  e["addr"] = guest;
  if (!name.empty()) e["name"] = name;
  // Only a "sending" text gets a command now. For "waiting" and "held" the list stays empty, and
  // the text goes out when Act approves it.
  std::vector<ScreenCommand> cmds;
  if (show) cmds.push_back(TextCommand(id, text));
  // 202, not 200: the text is accepted, but the operator or the screen has still to deal with it.
  DeskResult r = Commit(e, std::move(cmds), 202);
  // The guest learns only that the text arrived, not the word that held it.
  if (r.status < 300) r.body = json{{"ok", true}, {"id", id}, {"state", show ? "sending" : "waiting"}};
  return r;
}

json ModerationDesk::GuestInfo() const {
  MutexLock g(m_lock);
  const ModerationSettings& s = m_board.Settings();
  return json{{"nicknames", s.nicknames}, {"title", s.title}, {"rules", s.rules}};
}

DeskResult ModerationDesk::GuestMessageState(std::uint64_t id, const std::string& guestId) const {
  MutexLock g(m_lock);
  const BoardMessage* m = m_board.Find(id);
  // Only the phone that sent it may ask; any other answer says nothing.
  if (m == nullptr || guestId.empty() || m->guestId != guestId) return DeskError(404, "no such message");
  // Held is reported as waiting, in step with GuestSubmit's reply, so asking again does not reveal
  // that a listed word was found.
  const char* state = "waiting";
  switch (m->state) {
    case MessageState::Waiting:
    case MessageState::Held:
      state = "waiting";
      break;
    case MessageState::Sending:
      state = "sending";
      break;
    case MessageState::Shown:
      state = "shown";
      break;
    case MessageState::Rejected:
      state = "declined";
      break;
    case MessageState::Removed:
      // The shown count tells the two cases apart: a text removed after it reached the screen was
      // shown, one removed before that never was.
      state = m->shown > 0 ? "shown" : "declined";
      break;
  }
  return DeskResult{200, json{{"id", id}, {"state", state}}};
}

DeskResult ModerationDesk::Block(std::uint64_t id) {
  MutexLock g(m_lock);
  const BoardMessage* m = m_board.Find(id);
  if (m == nullptr) return DeskError(404, "no such message");
  if (m->guestId.empty() && m->address.empty())
    return DeskError(409, "the operator's own message has no guest to block");
  // The event names the phone, not the message. Having no "id", it also gets a reply without the
  // message in it.
  return Commit(json{{"e", "block"}, {"gid", m->guestId}, {"addr", m->address}}, {});
}

DeskResult ModerationDesk::Unblock(const json& body) {
  MutexLock g(m_lock);
  // A key the body lacks stays an empty text. On a value that is not an object, find returns
  // end(), so such a body leaves both empty and the board's check decides.
  json e = {{"e", "unblock"}, {"gid", ""}, {"addr", ""}};
  for (const char* key : {"gid", "addr"}) {
    const auto it = body.find(key);
    if (it != body.end() && !it->is_string()) return DeskError(400, std::string("\"") + key + "\" must be a text");
    if (it != body.end()) e[key] = *it;
  }
  return Commit(e, {});
}

DeskResult ModerationDesk::OperatorSend(std::string text, double now) {
  MutexLock g(m_lock);
  if (TextProblem p = PrepareScreenText(text); p != TextProblem::None) return DeskError(422, TextProblemText(p));
  const std::uint64_t id = m_board.NextId();
  // The operator's text bypasses the moderator: no rate limit, no word list, no approval. It
  // carries neither "gid" nor "addr", which is how Block tells it from a guest's.
  const json e = {{"e", "submit"},      {"id", id},     {"t", Seconds(now)},
                  {"from", "operator"}, {"text", text}, {"state", "sending"}};
  return Commit(e, {TextCommand(id, text)});
}

DeskResult ModerationDesk::Act(const std::string& action, std::uint64_t id, const json& body) {
  MutexLock g(m_lock);
  const BoardMessage* m = m_board.Find(id);
  if (m == nullptr) return DeskError(404, "no such message");
  const auto v = body.is_object() ? body.find("version") : body.end();
  // Read as a signed number first, so that -1 is refused here with 400 instead of turning into a
  // huge unsigned version and being reported as a conflict.
  if (!body.is_object() || v == body.end() || !v->is_number_integer() || v->get<std::int64_t>() < 0)
    return DeskError(400, "the body needs the message's \"version\"");
  json e = {{"e", action}, {"id", id}};
  // A page that saw version 4 of a message now at 5 gets a 409 with the current message, and
  // nothing is journalled or sent.
  if (static_cast<std::uint64_t>(v->get<std::int64_t>()) != m->version) {
    // Another desk (or a second click) decided first: say what it did.
    DeskResult r = DeskError(
        409, "the message changed meanwhile: " + m->lastAction + ", it is now " +
                 (m->state == MessageState::Sending ? "on its way to the screen" : MessageBoard::StateName(m->state)));
    r.body["state"] = MessageBoard::StateName(m->state);
    r.body["version"] = m->version;
    r.body["message"] = MessageJson(*m);
    return r;
  }
  std::vector<ScreenCommand> cmds;
  if (action == "edit") {
    const auto t = body.find("text");
    if (t == body.end() || !t->is_string()) return DeskError(400, "the body needs a \"text\"");
    std::string text = t->get<std::string>();
    if (TextProblem p = PrepareScreenText(text); p != TextProblem::None) return DeskError(422, TextProblemText(p));
    // An edit queues no screen command of its own; approve and resend read the message's text at
    // the time they are called.
    e["text"] = text;
  } else if (action == "approve" || action == "resend") {
    // Copied before Commit, which may change the message that `m` points to.
    cmds.push_back(TextCommand(id, m->text));
  } else if (action == "remove") {
    // The text is added by hand because OtherCommand leaves it empty. With id 0, the report of
    // this command does not count as a delivery of the message.
    cmds.push_back(OtherCommand(ScreenCommand::Kind::DeleteText));
    cmds.back().text = m->text;
  } else if (action == "move") {
    const auto dir = body.find("dir");
    if (dir == body.end() || (*dir != "up" && *dir != "down"))
      return DeskError(400, "the body needs a \"dir\": \"up\" or \"down\"");
    e["dir"] = *dir;
  } else if (action != "reject" && action != "restore") {
    // The action becomes the event's name, so only the ones listed above may pass: "clear" or
    // "settings" sent as an action would otherwise be committed as that event.
    return DeskError(404, "unknown action " + action);
  }
  // Whether the action fits the message's present state is left to the board, whose refusal Commit
  // turns into a 409.
  return Commit(e, std::move(cmds));
}

DeskResult ModerationDesk::Clear() {
  MutexLock g(m_lock);
  // Read before Commit, because the clear event changes which messages count as on the screen.
  const std::vector<std::uint64_t> ids = m_board.OnScreenIds();
  DeskResult r = Commit(json{{"e", "clear"}}, {OtherCommand(ScreenCommand::Kind::Clear)});
  // What an undo would bring back.
  if (r.status < 300) r.body["cleared"] = ids;
  return r;
}

DeskResult ModerationDesk::ChangeSettings(const json& body) {
  MutexLock g(m_lock);
  if (!body.is_object()) return DeskError(400, "the settings must be a JSON object");
  const ModerationSettings& now = m_board.Settings();
  json words = json::array();
  for (const std::string& w : now.words) words.push_back(w);
  // Starts from the current values, so a body of {"rateCount": 5} changes that one alone. The
  // event still records all seven settings, and a replay needs no earlier record to complete it.
  // Other keys in the body are ignored.
  json e = {{"e", "settings"},
            {"approval", now.approval},
            {"rateCount", now.rateCount},
            {"rateSeconds", now.rateSeconds},
            {"words", words}};
  e["nicknames"] = now.nicknames;
  e["title"] = now.title;
  e["rules"] = now.rules;
  for (const char* key : {"approval", "rateCount", "rateSeconds", "words", "nicknames", "title", "rules"})
    if (body.contains(key)) e[key] = body[key];
  for (const char* key : {"title", "rules"}) {
    if (!e[key].is_string()) return DeskError(400, std::string(key) + " must be a text");
    std::string v = e[key].get<std::string>();
    // The result is not looked at, so an empty text can clear the title or the rules. The limit
    // applies to the prepared form, in bytes.
    PrepareScreenText(v);
    if (v.size() > kMaxGuestLine) return DeskError(413, std::string(key) + " is longer than 300 bytes");
    e[key] = v;
  }
  if (e["words"].is_array()) {
    // Blank entries would match nothing; drop them and repeated ones.
    json clean = json::array();
    for (const json& w : e["words"]) {
      if (!w.is_string()) return DeskError(400, "the word list must hold texts");
      std::string s = w.get<std::string>();
      // Prepared as guests' texts are, so that both sides of the comparison in ListedWord have the
      // same form.
      PrepareScreenText(s);
      // Repeats are compared exactly: "bar", "", "bar", "Bar" leaves "bar" and "Bar", although
      // ListedWord would match either in the same places.
      if (!s.empty() && std::find(clean.begin(), clean.end(), s) == clean.end()) clean.push_back(s);
    }
    // Counted after the cleaning, so blank and repeated entries do not use up the limit.
    if (clean.size() > 1000) return DeskError(413, "at most 1000 listed words");
    e["words"] = clean;
  }
  // Commit makes the same check but would answer 409; bad values in a settings body are the
  // caller's error, hence 400. A "words" that is not an array also gets as far as this check.
  if (std::string why = m_board.Apply(e, false); !why.empty()) return DeskError(400, why);
  DeskResult r = Commit(e, {});
  // Only after success, so if the journal cannot take the event the old rules stay in force. The
  // rate times already recorded for guests are kept.
  if (r.status < 300) m_moderator.SetSettings(m_board.Settings());
  return r;
}

DeskResult ModerationDesk::Picture(std::shared_ptr<const std::vector<std::uint8_t>> data, std::uint32_t width,
                                   std::uint32_t height, const std::string& name, double now) {
  MutexLock g(m_lock);
  ScreenCommand c = OtherCommand(ScreenCommand::Kind::Picture);
  c.width = width;
  c.height = height;
  // Read before the move below, which leaves `data` null. The journal gets the name and the size,
  // not the picture itself.
  const std::size_t bytes = data ? data->size() : 0;
  c.data = std::move(data);
  return Commit(json{{"e", "picture"}, {"t", Seconds(now)}, {"name", name}, {"bytes", bytes}}, {c});
}

DeskResult ModerationDesk::PictureOff() {
  // The pipe has no message that takes the picture away: a fully
  // transparent one in its place shows nothing.
  static const std::uint8_t kClearPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
      0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00,
      0x01, 0xE9, 0xFA, 0xDC, 0xD8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  MutexLock g(m_lock);
  ScreenCommand c = OtherCommand(ScreenCommand::Kind::Picture);
  c.data = std::make_shared<const std::vector<std::uint8_t>>(std::begin(kClearPng), std::end(kClearPng));
  return Commit(json{{"e", "picture-off"}}, {c});
}

DeskResult ModerationDesk::Attach(std::uint32_t handle, const std::string& title) {
  MutexLock g(m_lock);
  ScreenCommand c = OtherCommand(ScreenCommand::Kind::Attach);
  c.handle = handle;
  // Only the handle goes to the dispatcher; the title is for the journal and the board, from which
  // State reports it.
  return Commit(json{{"e", "attach"}, {"handle", handle}, {"title", title}}, {c});
}

DeskResult ModerationDesk::Detach() {
  MutexLock g(m_lock);
  return Commit(json{{"e", "detach"}}, {OtherCommand(ScreenCommand::Kind::Detach)});
}

DeskResult ModerationDesk::AddRepeat(const json& body) {
  MutexLock g(m_lock);
  const auto t = body.find("text");
  const auto minutes = body.find("minutes");
  if (t == body.end() || !t->is_string() || minutes == body.end() || !minutes->is_number())
    return DeskError(400, "the body needs a \"text\" and \"minutes\"");
  std::string text = t->get<std::string>();
  if (TextProblem p = PrepareScreenText(text); p != TextProblem::None) return DeskError(422, TextProblemText(p));
  const double m = minutes->get<double>();
  // In minutes: 1.0 / 6 is 10 s and 1440 is 24 h, both ends allowed.
  if (!(m >= 1.0 / 6 && m <= 1440)) return DeskError(400, "a repeating message goes every 10 s to 24 h");
  if (m_board.Repeats().size() >= 50) return DeskError(413, "at most 50 repeating messages");
  // Stored in whole seconds: 0.5 minutes gives 30, and the shortest period is rounded to 10 where
  // a plain cast might cut it to 9. No command goes along; the new repeat has no sent time yet, so
  // the next Tick with a connection sends it.
  return Commit(json{{"e", "repeat-add"},
                     {"rid", m_board.NextRepeatId()},
                     {"text", text},
                     {"every", static_cast<std::int64_t>(std::lround(m * 60))}},
                {});
}

DeskResult ModerationDesk::RepeatAction(const std::string& action, std::uint64_t id) {
  MutexLock g(m_lock);
  // Checked first because the event's name is built from the action: "add" would otherwise become
  // "repeat-add".
  if (action != "pause" && action != "resume" && action != "remove") return DeskError(404, "unknown action " + action);
  DeskResult r = Commit(json{{"e", "repeat-" + action}, {"rid", id}}, {});
  // A resumed one goes at once (if the plug-in is there), then on its period.
  if (r.status < 300) m_repeatSent.erase(id);
  // Commit gives 404 only for "no such message"; the board's wording for a missing repeat arrives
  // as 409 and is translated here.
  if (r.status == 409 && r.body["error"] == "no such repeating message") r.status = 404;
  return r;
}

void ModerationDesk::Tick(double now) {
  // Asked before m_lock is taken, so the desk is not held up while the dispatcher answers.
  const bool running = m_dispatcher.Current().connected;
  MutexLock g(m_lock);
  if (!running) return;  // only while the effect runs: nothing piles up
  for (const MessageBoard::Repeat& r : m_board.Repeats()) {
    if (r.paused) continue;
    const auto it = m_repeatSent.find(r.id);
    // With a period of 60 s and a last send at 100, a call at 159.5 skips it and one at 160.2
    // sends it; the next is then due at 220.2. Periods missed while disconnected are not made up:
    // one send follows, not several. A repeat without an entry is due at once, as after a restart.
    if (it != m_repeatSent.end() && now - it->second < r.everySeconds) continue;
    m_repeatSent[r.id] = now;
    // Not a board message: id 0 keeps it out of the journal and the shown counts. Its delivery
    // report calls Changed, and so lets the page fetch the new "lastSent".
    ScreenCommand c = OtherCommand(ScreenCommand::Kind::Text);
    c.text = r.text;
    m_dispatcher.Post(std::move(c));
  }
}

json ModerationDesk::Statistics() const {
  MutexLock g(m_lock);
  json counts = json::object();
  for (MessageState st : {MessageState::Waiting, MessageState::Held, MessageState::Sending, MessageState::Shown,
                          MessageState::Rejected, MessageState::Removed})
    counts[MessageBoard::StateName(st)] = m_board.CountIn(st);
  // Hours as seconds since 1970 at the hour's start; the page shows them in
  // its own time zone.
  std::map<std::int64_t, std::pair<int, int>> hours;
  for (const BoardMessage& m : m_board.Messages()) {
    // Cuts the time to the start of its hour: 7300 - 7300 % 3600 = 7200. The pair holds the
    // messages received and, of those, the ones shown at least once, however often. The map keeps
    // the hours in order; an hour without messages has no entry.
    auto& h = hours[m.time - m.time % 3600];
    ++h.first;
    if (m.shown > 0) ++h.second;
  }
  json perHour = json::array();
  for (const auto& [start, n] : hours)
    perHour.push_back(json{{"hour", start}, {"messages", n.first}, {"shown", n.second}});
  return json{{"total", m_board.Messages().size()},
              {"counts", counts},
              {"perHour", perHour},
              {"blocked", m_board.Blocks().size()}};
}

namespace {

// One CSV field: quoted, quotes doubled, and a leading = + - @ made plain
// text so a spreadsheet does not run it as a formula.
std::string CsvField(const std::string& v) {
  // For example, =1+1 becomes "'=1+1" and a"b becomes "a""b". Commas and line breaks need no more
  // than the surrounding quotes.
  std::string out = "\"";
  if (!v.empty() && (v[0] == '=' || v[0] == '+' || v[0] == '-' || v[0] == '@')) out += '\'';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string ModerationDesk::MessagesCsv() const {
  MutexLock g(m_lock);
  // The order of the columns must match the row built below. Only the free texts go through
  // CsvField; numbers and state names are written as they are.
  std::string csv = "id,time,from,name,state,shown,text\r\n";
  for (const BoardMessage& m : m_board.Messages()) {
    csv += std::to_string(m.id) + "," + std::to_string(m.time) + "," + CsvField(m.from) + "," + CsvField(m.name) + "," +
           MessageBoard::StateName(m.state) + "," + std::to_string(m.shown) + "," + CsvField(m.text) + "\r\n";
  }
  return csv;
}

json ModerationDesk::State(std::size_t limit) const {
  MutexLock g(m_lock);
  const ModerationSettings& s = m_board.Settings();
  json messages = json::array();
  const auto& all = m_board.Messages();
  // Every open message is listed, however old; of the rest the newest.
  std::uint64_t oldestListed = 0;
  std::size_t others = 0;
  // Walks from the newest back until `limit` closed messages are found. With limit 2 and messages
  // 1 to 6, of which 2 and 5 are open, it counts 6 and 4 and stops with oldestListed 4; the list
  // then holds 6, 5, 4 and the open 2.
  for (auto it = all.rbegin(); it != all.rend() && others < limit; ++it)
    if (!MessageBoard::IsOpen(it->state)) {
      ++others;
      oldestListed = it->id;
    }
  // The choice went by age, but the output follows the list's order, so a moved message keeps its
  // place. If fewer than `limit` closed ones exist, nothing is left out.
  for (const BoardMessage* m : m_board.InListOrder())
    if (MessageBoard::IsOpen(m->state) || others < limit || m->id >= oldestListed) messages.push_back(MessageJson(*m));
  json repeats = json::array();
  for (const MessageBoard::Repeat& r : m_board.Repeats()) {
    json j = {{"id", r.id}, {"text", r.text}, {"every", r.everySeconds}, {"paused", r.paused}};
    // Absent until the first send since the start, and again after a pause or resume until Tick
    // next sends it.
    if (const auto it = m_repeatSent.find(r.id); it != m_repeatSent.end()) j["lastSent"] = Seconds(it->second);
    repeats.push_back(std::move(j));
  }
  json blocks = json::array();
  for (const MessageBoard::Block& b : m_board.Blocks()) blocks.push_back(json{{"gid", b.guestId}, {"addr", b.address}});
  // The revision is read under the same lock as the rest, so it matches this snapshot. "total" and
  // "waiting" count the whole board, not just the messages listed, and "waiting" includes held
  // ones.
  return json{{"rev", m_rev},
              {"approval", s.approval},
              {"nicknames", s.nicknames},
              {"title", s.title},
              {"rules", s.rules},
              {"blocked", blocks},
              {"repeats", repeats},
              {"rateCount", s.rateCount},
              {"rateSeconds", s.rateSeconds},
              {"words", s.words},
              {"total", all.size()},
              {"waiting", m_board.CountIn(MessageState::Waiting) + m_board.CountIn(MessageState::Held)},
              {"attached", m_board.AttachedWindow()},
              {"attachedTitle", m_board.AttachedTitle()},
              {"lastPicture", m_board.LastPicture()},
              {"messages", messages}};
}

}  // namespace belumira
