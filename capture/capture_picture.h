#pragma once
// The picture a capture's grabber fills at every sample (a GDI+ bitmap of
// 24-bit pixels on Windows, plain memory in tests). Made at the first sample
// after each graph build, destroyed by the teardown.
#include <cstddef>
#include <cstdint>

namespace belumira {

class CapturePicture {
 public:
  virtual ~CapturePicture() = default;
  // Locks the whole picture for reading and writing: the first (top) row and
  // the distance between rows. False when the lock fails.
  virtual bool Lock(std::uint8_t*& rows, std::size_t& stride) = 0;
  virtual void Unlock() = 0;
};

}  // namespace belumira
