#pragma once
// Key blocks and message builders shared by the channel's tests.
#include <cstdint>
#include <string>
#include <vector>

#include "channel/wire_encoder.h"
#include "channel/wire_format.h"

namespace belumira {

namespace wiretest {

// A key whose every byte differs from its neighbours, so a wrong window
// offset always shows.
inline wire::KeyBlock TestKey(std::uint8_t seed = 7) {
  wire::KeyBlock key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 3));
  return key;
}

inline std::vector<std::uint8_t> KeyMessage(const wire::KeyBlock& key) { return {key.begin(), key.end()}; }

inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace wiretest

}  // namespace belumira
