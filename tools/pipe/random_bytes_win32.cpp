/*
 * Fills a buffer from the Windows system generator.
 */
#include <windows.h>
#include <bcrypt.h>

#include "tools/pipe/pipe_client.h"

namespace belumira {

bool RandomBytes(std::uint8_t* out, std::size_t n) {
  // The system-preferred flag requires the null algorithm handle.
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace belumira
