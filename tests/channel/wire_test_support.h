#pragma once
// Key blocks and message builders shared by the channel's tests and timings.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "channel/message_queue.h"
#include "channel/wire_decoder.h"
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

// Short ticker texts, as a sender sends them, for the decode timings.
inline std::vector<std::vector<std::uint8_t>> TextMessages(WireEncoder& enc, int count) {
  std::vector<std::vector<std::uint8_t>> out;
  for (int i = 0; i < count; ++i) out.push_back(enc.Text("Breaking: the DJ plays track number " + std::to_string(i)));
  return out;
}

// One connection's worth through the decoder into the queues: the key block,
// then each message landed in the decoder's own read buffer as one pipe read.
inline void DecodeIntoQueues(WireDecoder& decoder, MessageQueue& queues, const wire::KeyBlock& key,
                             const std::vector<std::vector<std::uint8_t>>& messages) {
  std::memcpy(decoder.ReadBuffer(), key.data(), wire::kKeyBlockSize);
  decoder.Received(wire::kKeyBlockSize);
  for (const auto& m : messages) {
    std::memcpy(decoder.ReadBuffer(), m.data(), m.size());
    const WireDecoder::Result r = decoder.Received(m.size());
    queues.Push(r.queue, r.record);
  }
}

}  // namespace wiretest

}  // namespace belumira
