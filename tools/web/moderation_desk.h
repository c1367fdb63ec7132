#pragma once
// The desk the operator works at: guests' texts come in and are judged,
// every decision is journalled before it takes effect, and what goes to the
// screen is handed to the dispatcher in the journal's order. A text becomes
// "shown" only when the dispatcher reports that the pipe took it.
//
// Threads: every call from any HTTP thread, under m_lock; Delivered from the
// dispatcher's worker. Lock order: m_lock, then the dispatcher's lock (Post).
// The dispatcher's delivery reports reach the desk through a DeliveryLink,
// whose lock is taken before m_lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/thread_annotations.h"
#include "tools/web/journal.h"
#include "tools/web/message_board.h"
#include "tools/web/moderation.h"
#include "tools/web/screen_dispatcher.h"

namespace belumira {

struct DeskResult {
  int status = 200;     // an HTTP status: 200, 202, 4xx, 500
  nlohmann::json body;  // {"error": "..."} unless status < 300
};

class ModerationDesk {
 public:
  ModerationDesk(Journal& journal, ScreenDispatcher& dispatcher);
  ~ModerationDesk();
  ModerationDesk(const ModerationDesk&) = delete;
  ModerationDesk& operator=(const ModerationDesk&) = delete;

  // Rebuilds the board from the journal's records, sending nothing; returns
  // how many records could not be used (they are skipped).
  std::size_t Restore(const std::vector<std::string>& records);
  // After Restore: hands the dispatcher again every send the journal holds
  // as approved but not delivered (each once); returns how many.
  std::size_t SendUndelivered();

  // `guest` is the address; `guestId` the id the guest page keeps, `name`
  // its nickname (used when the rules offer nicknames).
  DeskResult GuestSubmit(const std::string& guest, std::string text, double now, const std::string& guestId = {},
                         std::string name = {});
  // What the guest page shows above its text box.
  nlohmann::json GuestInfo() const;
  // Where message `id` stands, for the guest whose page keeps `guestId`.
  DeskResult GuestMessageState(std::uint64_t id, const std::string& guestId) const;
  // Blocks the phone (its id and address) that sent message `id`.
  DeskResult Block(std::uint64_t id);
  DeskResult Unblock(const nlohmann::json& body);
  // Repeating messages: body {"text", "minutes"}; actions "pause",
  // "resume", "remove".
  DeskResult AddRepeat(const nlohmann::json& body);
  DeskResult RepeatAction(const std::string& action, std::uint64_t id);
  // Sends every repeating message that is due at `now` while the plug-in
  // is there; called about once a second.
  void Tick(double now);
  DeskResult OperatorSend(std::string text, double now);
  // "approve", "reject", "restore", "resend", "remove", "edit" (body
  // {"text"}) or "move" (body {"dir": "up" | "down"}); the body carries the
  // message's "version" the page saw.
  DeskResult Act(const std::string& action, std::uint64_t id, const nlohmann::json& body);
  DeskResult Clear();
  DeskResult ChangeSettings(const nlohmann::json& body);
  DeskResult Picture(std::shared_ptr<const std::vector<std::uint8_t>> data, std::uint32_t width, std::uint32_t height,
                     const std::string& name, double now);
  DeskResult PictureOff();
  DeskResult Attach(std::uint32_t handle, const std::string& title);
  DeskResult Detach();

  // The board for the operator page: settings, counts, every message still
  // waiting and the newest `limit` others, in the list's order (newest
  // first, as moves left them); "rev" counts the changes.
  nlohmann::json State(std::size_t limit) const;
  // Counts per state and per hour of the evening, and every message as CSV.
  nlohmann::json Statistics() const;
  std::string MessagesCsv() const;

  // The change count.
  std::uint64_t Revision() const;
  // Called after every change, under the desk's lock (it must not call
  // back into the desk).
  void OnChange(std::function<void()> listener);

  nlohmann::json MessageJson(const BoardMessage& m) const TS_REQUIRES(m_lock);

 private:
  struct DeliveryLink;
  DeskResult Commit(const nlohmann::json& event, std::vector<ScreenCommand> commands, int okStatus = 200)
      TS_REQUIRES(m_lock);
  ScreenCommand TextCommand(std::uint64_t id, const std::string& text) TS_REQUIRES(m_lock);
  ScreenCommand OtherCommand(ScreenCommand::Kind kind) TS_REQUIRES(m_lock);
  void Changed() TS_REQUIRES(m_lock);
  // From the dispatcher's worker: the pipe took a send of message `id`
  // (0: a command that is no message's).
  void Delivered(std::uint64_t id);

  mutable Mutex m_lock;
  std::function<void()> m_onChange TS_GUARDED_BY(m_lock);
  Journal& m_journal TS_GUARDED_BY(m_lock);
  ScreenDispatcher& m_dispatcher;
  MessageBoard m_board TS_GUARDED_BY(m_lock);
  Moderator m_moderator TS_GUARDED_BY(m_lock);
  std::uint64_t m_rev TS_GUARDED_BY(m_lock) = 1;
  std::shared_ptr<DeliveryLink> m_link;
  std::map<std::uint64_t, double> m_repeatSent TS_GUARDED_BY(m_lock);  // repeat id -> last sent (not journaled)
};

DeskResult DeskError(int status, const std::string& text);

}  // namespace belumira
