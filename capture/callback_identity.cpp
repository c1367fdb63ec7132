/*
 * Gives the same pointer for both ids it accepts, compared byte by byte.
 */
#include "capture/callback_identity.h"

#include <cstring>

namespace belumira {

namespace {
// The fields leave no padding (4 + 2 + 2 + 8 = 16 bytes), so memcmp sees only their values.
bool Same(const InterfaceId& a, const InterfaceId& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

CaptureResult AnswerCallbackQuery(const InterfaceId& iid, void** out, void* self, void (*addRef)(void* self)) {
  if (out == nullptr) return kCapturePointer;
  if (!Same(iid, kIidSampleGrabberCB) && !Same(iid, kIidUnknown)) return kCaptureNoInterface;
  *out = self;
  if (addRef != nullptr) addRef(self);
  return kCaptureOk;
}

}  // namespace belumira
