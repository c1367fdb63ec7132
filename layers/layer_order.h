#pragma once
// The drawing order of the two layers that can swap places (the camera and
// the image layer). One 32-bit flag, InvZOrder, decides it: the settings
// thread ("Bring to front", a template load) stores it, and the drawing
// thread reads it once per frame and derives both positions from that one
// read, so no frame can see the same layer twice or none.
#include <atomic>
#include <cstdint>

#include "layers/frame.h"

namespace belumira {

struct LayerPair {
  Frame* back = nullptr;
  Frame* front = nullptr;
};

// With invZOrder 1 the layer normally behind is drawn over the other; any
// other value keeps the normal order.
inline LayerPair DrawOrder(std::int32_t invZOrder, Frame* normallyBack, Frame* normallyFront) {
  if (invZOrder == 1) return LayerPair{normallyFront, normallyBack};
  return LayerPair{normallyBack, normallyFront};
}

// The flag takes 0 or 1; any other value changes nothing. True when it
// changed. One exchange, so two writers cannot both act on the old value.
inline bool SetInvZOrder(std::atomic<std::int32_t>& flag, std::int32_t value) {
  if (value != 0 && value != 1) return false;
  std::int32_t expected = 1 - value;
  return flag.compare_exchange_strong(expected, value);
}

}  // namespace belumira
