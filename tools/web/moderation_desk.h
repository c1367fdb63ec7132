#pragma once
// The desk the operator works at: guests' texts come in and are judged,
// every decision is journalled before it takes effect, and what goes to the
// screen is handed to the dispatcher in the journal's order.
//
// Threads: every call from any HTTP thread, under m_lock. Lock order: m_lock,
// then the dispatcher's lock (Post).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

  // Rebuilds the board from the journal's records, sending nothing; returns
  // how many records could not be used (they are skipped).
  std::size_t Restore(const std::vector<std::string>& records);

  DeskResult GuestSubmit(const std::string& guest, std::string text, double now);
  DeskResult OperatorSend(std::string text, double now);
  // "approve", "reject", "resend", "remove", or "edit" with body {"text"}.
  DeskResult Act(const std::string& action, std::uint64_t id, const nlohmann::json& body);
  DeskResult Clear();
  DeskResult ChangeSettings(const nlohmann::json& body);
  DeskResult Picture(std::shared_ptr<const std::vector<std::uint8_t>> data, std::uint32_t width,
                     std::uint32_t height, const std::string& name, double now);
  DeskResult Attach(std::uint32_t handle, const std::string& title);
  DeskResult Detach();

  // The board for the operator page: settings, counts, every message still
  // waiting and the newest `limit` others, newest first.
  nlohmann::json State(std::size_t limit) const;

 private:
  DeskResult Commit(const nlohmann::json& event, std::vector<ScreenCommand> commands, int okStatus = 200);

  mutable std::mutex m_lock;
  Journal& m_journal;              // m_lock
  ScreenDispatcher& m_dispatcher;
  MessageBoard m_board;            // m_lock
  Moderator m_moderator;           // m_lock
};

DeskResult DeskError(int status, const std::string& text);

}  // namespace belumira
