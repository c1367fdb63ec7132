#pragma once
// The 32-bit result codes the capture code passes on and answers with: those
// of COM and DirectShow, so the backend's results travel through unchanged.
#include <cstdint>

namespace belumira {

using CaptureResult = std::int32_t;

constexpr CaptureResult kCaptureOk = 0;
constexpr CaptureResult kCaptureFalse = 1;                                                // S_FALSE
constexpr CaptureResult kCaptureFail = static_cast<CaptureResult>(0x80004005u);           // E_FAIL
constexpr CaptureResult kCaptureNoInterface = static_cast<CaptureResult>(0x80004002u);    // E_NOINTERFACE
constexpr CaptureResult kCapturePointer = static_cast<CaptureResult>(0x80004003u);        // E_POINTER
constexpr CaptureResult kCaptureOutOfMemory = static_cast<CaptureResult>(0x8007000Eu);    // E_OUTOFMEMORY
constexpr CaptureResult kCaptureLockViolation = static_cast<CaptureResult>(0x80030021u);  // STG_E_LOCKVIOLATION
constexpr CaptureResult kCaptureBadFormat = static_cast<CaptureResult>(0x80040200u);      // VFW_E_INVALIDMEDIATYPE
constexpr CaptureResult kCaptureLate = static_cast<CaptureResult>(0x800705B4u);           // ERROR_TIMEOUT
constexpr CaptureResult kCaptureDeviceBusy = static_cast<CaptureResult>(0x800700AAu);     // ERROR_BUSY

constexpr bool CaptureFailed(CaptureResult hr) { return hr < 0; }

}  // namespace belumira
