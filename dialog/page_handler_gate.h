#pragma once
// Whether the settings sheet may go now. A page's handler can be inside a
// modal loop (a chooser it opened), and that loop serves whatever is sent to
// the sheet's thread meanwhile, a request to destroy the sheet included. The
// handler resumes when its chooser returns, so the sheet (and what its pages
// edit) must outlive it: the destroy waits until no handler runs, the open
// choosers are asked to close, and a handler whose chooser returns after the
// sheet was told to go stops right there.
//
// Threads: the sheet's thread only.
#include <functional>
#include <optional>
#include <utility>

#include "dialog/choosers.h"

namespace belumira {

// Thrown out of a chooser that returns once the sheet is going; ends the
// page's handler where it stands, caught by the gate.
struct SheetClosing {};

class PageHandlerGate {
 public:
  // `whenHandlersDone` runs when the last handler running at Close returns.
  explicit PageHandlerGate(std::function<void()> whenHandlersDone) : m_whenHandlersDone(std::move(whenHandlersDone)) {}
  PageHandlerGate(const PageHandlerGate&) = delete;
  PageHandlerGate& operator=(const PageHandlerGate&) = delete;

  // Runs one of a page's handlers, unless the sheet is going. False when it
  // did not run.
  template <typename Handler>
  bool Run(Handler&& handler) {
    if (m_closing) return false;
    ++m_running;
    try {
      handler();
    } catch (const SheetClosing&) {
      // its chooser came back after Close: nothing after it runs
    } catch (...) {
      Leave();
      throw;
    }
    Leave();
    return true;
  }

  // From now on no handler runs and no chooser opens. True when none is
  // running, so the sheet may go at once.
  bool Close() {
    m_closing = true;
    return m_running == 0;
  }
  bool Closing() const { return m_closing; }
  int Running() const { return m_running; }

 private:
  void Leave() {
    if (--m_running == 0 && m_closing && m_whenHandlersDone) m_whenHandlersDone();
  }

  std::function<void()> m_whenHandlersDone;
  int m_running = 0;
  bool m_closing = false;
};

// A page's choosers behind the gate: none opens once the sheet is going, and
// an answer that comes back after that is not taken (SheetClosing).
class GatedChoosers final : public Choosers {
 public:
  GatedChoosers(Choosers& inner, const PageHandlerGate& gate) : m_inner(inner), m_gate(gate) {}

  std::optional<std::uint32_t> PickColor(int ownerId, std::uint32_t initial) override;
  std::optional<FontChoice> PickFont(int ownerId, const FontChoice& initial) override;
  std::optional<std::u16string> PickFile(int ownerId, const std::vector<FileFilter>& filters,
                                         const std::u16string& defaultExtension, std::size_t maxChars) override;
  std::optional<std::u16string> PickFolder(int ownerId, const std::u16string& title) override;

 private:
  template <typename Pick>
  auto Guard(Pick&& pick);

  Choosers& m_inner;
  const PageHandlerGate& m_gate;
};

}  // namespace belumira
