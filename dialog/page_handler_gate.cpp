/*
 * Wraps each chooser call in two checks of the gate, before and after, and leaves by exception
 * when the sheet is going.
 */
#include "dialog/page_handler_gate.h"

namespace belumira {

// The deduced return type requires this body to stand ahead of its callers.
template <typename Pick>
auto GatedChoosers::Guard(Pick&& pick) {
  if (m_gate.Closing()) throw SheetClosing();
  auto answer = pick();
  if (m_gate.Closing()) throw SheetClosing();
  return answer;
}

std::optional<std::uint32_t> GatedChoosers::PickColor(int ownerId, std::uint32_t initial) {
  // Guard calls the lambda before it returns, so the arguments captured by reference are still
  // alive.
  return Guard([&] { return m_inner.PickColor(ownerId, initial); });
}

std::optional<FontChoice> GatedChoosers::PickFont(int ownerId, const FontChoice& initial) {
  return Guard([&] { return m_inner.PickFont(ownerId, initial); });
}

std::optional<std::u16string> GatedChoosers::PickFile(int ownerId, const std::vector<FileFilter>& filters,
                                                      const std::u16string& defaultExtension, std::size_t maxChars) {
  return Guard([&] { return m_inner.PickFile(ownerId, filters, defaultExtension, maxChars); });
}

std::optional<std::u16string> GatedChoosers::PickFolder(int ownerId, const std::u16string& title) {
  return Guard([&] { return m_inner.PickFolder(ownerId, title); });
}

}  // namespace belumira
