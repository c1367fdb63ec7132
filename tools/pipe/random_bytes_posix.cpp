/*
 * Fills a buffer with random bytes from the kernel.
 */
#include <cstdio>

#include "tools/pipe/pipe_client.h"

namespace belumira {

bool RandomBytes(std::uint8_t* out, std::size_t n) {
  std::FILE* f = std::fopen("/dev/urandom", "rb");
  if (f == nullptr) return false;
  // A short read fails, though out may be partly filled.
  const bool ok = std::fread(out, 1, n, f) == n;
  std::fclose(f);
  return ok;
}

}  // namespace belumira
