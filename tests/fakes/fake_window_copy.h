#pragma once
// A window system for the movie layer: windows are handle values the test
// declares, their pictures are buffers the test fills.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "layers/window_copy.h"

namespace belumira::fakes {

class FakeWindowCopy : public WindowCopy {
 public:
  struct Window {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // 32-bit BGRX, width x height, top row first
  };
  std::map<std::uint32_t, Window> windows;  // the windows that exist
  std::uint32_t attached = 0;
  std::uint32_t targetWidth = 0, targetHeight = 0;
  bool graphicsStarted = false;
  bool failNextCopy = false;
  int copies = 0;
  std::vector<int> slots;  // the slot of each copy
  std::vector<std::uint8_t> buffers[kSlots];
  std::vector<std::string> calls;
  // Runs first in every Copy, on the worker's thread (a copy that hangs).
  std::function<void()> duringCopy;

  // A window whose every pixel has the colour `bgr` (0x00RRGGBB as GDI reads it
  // back: blue low byte) and an undefined fourth byte.
  void AddWindow(std::uint32_t handle, std::uint32_t width, std::uint32_t height, std::uint32_t bgr) {
    Window w;
    w.width = width;
    w.height = height;
    w.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < w.pixels.size(); i += 4) {
      w.pixels[i] = static_cast<std::uint8_t>(bgr);
      w.pixels[i + 1] = static_cast<std::uint8_t>(bgr >> 8);
      w.pixels[i + 2] = static_cast<std::uint8_t>(bgr >> 16);
      w.pixels[i + 3] = 0x5C;
    }
    windows[handle] = std::move(w);
  }

  bool StartGraphics() override {
    calls.push_back("StartGraphics");
    graphicsStarted = true;
    return true;
  }
  void StopGraphics() override {
    calls.push_back("StopGraphics");
    graphicsStarted = false;
  }
  bool Attach(std::uint32_t window, std::uint32_t width, std::uint32_t height) override {
    calls.push_back("Attach");
    if (windows.count(window) == 0 || width == 0 || height == 0) return false;
    attached = window;
    targetWidth = width;
    targetHeight = height;
    return true;
  }
  void Detach() override {
    calls.push_back("Detach");
    attached = 0;
  }
  CopyResult Copy(int slot, WindowPixels& out) override {
    if (duringCopy) duringCopy();
    calls.push_back("Copy");
    slots.push_back(slot);
    auto it = windows.find(attached);
    if (attached == 0 || it == windows.end()) return CopyResult::WindowGone;
    if (failNextCopy) {
      failNextCopy = false;
      return CopyResult::Failed;
    }
    ++copies;
    // The fake does not scale: the test gives windows of the target's size.
    // Like the real one it copies into a buffer of its own per slot.
    buffers[slot] = it->second.pixels;
    out.data = buffers[slot].data();
    out.pitch = static_cast<std::size_t>(it->second.width) * 4;
    out.width = it->second.width;
    out.height = it->second.height;
    return CopyResult::Copied;
  }
};

}  // namespace belumira::fakes
