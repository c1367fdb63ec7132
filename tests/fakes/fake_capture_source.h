/*
 * Lets capture code run without a camera by moving an atomic state number through Start, Pause and
 * Stop. The device list hands out captures that begin in state 3 and go to 0 once started. A
 * started capture flags its position in the list's inUse, and its destructor clears that flag, so
 * the list must outlive the captures it opened.
 */
#pragma once
// A capture graph reduced to its state machine, and a device list of fake
// devices, for the camera layer's tests. Results the test sets make the run
// controls fail.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "layers/capture_source.h"

namespace belumira::fakes {

class FakeCaptureSource : public CaptureSource {
 public:
  explicit FakeCaptureSource(std::int32_t initial = 0) : state(initial) {}
  std::int32_t State() const override { return state.load(); }
  std::int32_t Start() override {
    ++starts;
    // A failed start is still counted in starts and leaves the state as it was.
    if (failStart) return -1;
    state = 0;
    return 0;
  }
  std::int32_t Pause() override {
    // Acts only from state 0; from 1, 2 or 3 nothing changes and the call still succeeds.
    if (state == 0) state = 1;
    return 0;
  }
  std::int32_t Stop() override {
    if (state == 0 || state == 1) state = 2;
    return 0;
  }
  // XOR makes a second call with the same mirror undo the first. LeftRight then TopBottom from 0
  // gives 4, then 4 ^ 6 = 2.
  void ToggleMirror(Mirror mirror) override { flip = flip ^ (mirror == Mirror::LeftRight ? 4 : 6); }
  std::int32_t Flip() const override { return flip.load(); }

  std::atomic<std::int32_t> state;
  std::atomic<std::int32_t> flip{0};
  bool failStart = false;
  int starts = 0;
};

// Devices by position; an open capture marks its device in use until it is
// destroyed, as the capture subsystem does.
class FakeCaptureDevices : public CaptureDevices {
 public:
  explicit FakeCaptureDevices(std::int32_t count) : inUse(static_cast<std::size_t>(count), false) {}

  std::int32_t Count() override { return static_cast<std::int32_t>(inUse.size()); }
  std::vector<std::u16string> DeviceNames() override {
    std::vector<std::u16string> names;
    for (std::size_t i = 0; i < inUse.size(); ++i)
      names.push_back(u"Fake camera " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
    return names;
  }
  std::unique_ptr<CaptureSource> Open(std::int32_t position, bool flipX, bool flipY,
                                      const CaptureCallbacks& callbacks) override {
    ++opened;
    // Refused attempts count in opened too. at() throws for a position outside the list; a
    // negative one becomes a huge index and throws as well.
    if (inUse.at(static_cast<std::size_t>(position))) return nullptr;
    auto capture = std::make_unique<Capture>(*this, position);
    if (flipX) capture->ToggleMirror(CaptureSource::Mirror::LeftRight);
    if (flipY) capture->ToggleMirror(CaptureSource::Mirror::TopBottom);
    capture->callbacks = callbacks;
    // Not owned: the caller holds the capture, and its destructor resets this pointer if it is
    // still the latest.
    last = capture.get();
    return capture;
  }

  class Capture : public FakeCaptureSource {
   public:
    Capture(FakeCaptureDevices& owner, std::int32_t position)
        : FakeCaptureSource(3), m_owner(owner), m_position(position) {}
    ~Capture() override {
      m_owner.inUse[static_cast<std::size_t>(m_position)] = false;
      if (m_owner.last == this) m_owner.last = nullptr;
    }
    std::int32_t Start() override {
      const std::int32_t hr = FakeCaptureSource::Start();
      // Only a successful Start takes the device, so opening alone does not make a later Open
      // return null.
      if (hr >= 0) m_owner.inUse[static_cast<std::size_t>(m_position)] = true;
      return hr;
    }
    std::int32_t Position() const { return m_position; }
    CaptureCallbacks callbacks;

   private:
    FakeCaptureDevices& m_owner;
    std::int32_t m_position;
  };

  std::vector<bool> inUse;
  Capture* last = nullptr;
  int opened = 0;
};

}  // namespace belumira::fakes
