#pragma once
// A text record as the pipe thread makes one: its payload from malloc.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "channel/queued_message.h"

namespace belumira::channeltest {

inline QueuedMessage* Text(std::int32_t kind, const std::u16string& text, std::uint8_t priority) {
  auto* units = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  std::memcpy(units, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return new QueuedMessage{kind, units, priority};
}

}  // namespace belumira::channeltest
