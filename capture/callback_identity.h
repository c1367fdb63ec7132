#pragma once
// The grabber callback's COM identity, apart from COM: which interface ids it
// answers and how, so its QueryInterface rules are tested natively.
#include <cstdint>

#include "capture/capture_result.h"

namespace belumira {

// A GUID, field for field.
struct InterfaceId {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};
static_assert(sizeof(InterfaceId) == 16, "InterfaceId must match GUID");

constexpr InterfaceId kIidUnknown = {0x00000000u, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr InterfaceId kIidSampleGrabberCB = {
    0x0579154Au, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};

// QueryInterface of an object that is its only interface: E_POINTER without
// `out`; for IUnknown and ISampleGrabberCB stores `self`, calls `addRef` and
// answers S_OK; otherwise E_NOINTERFACE with `out` untouched.
CaptureResult AnswerCallbackQuery(const InterfaceId& iid, void** out, void* self, void (*addRef)(void* self));

}  // namespace belumira
