#pragma once
// A picture layer drawn over the host's video. The image, camera and movie
// layers grow their drawing here; until then a frame draws nothing.
class Frame {
 public:
  virtual ~Frame() = default;
};
