#pragma once
// The settings window as the plug-in object sees it: built on the thread
// that asks for it, hidden, and destroyed on that same thread whoever asks.
//
// Threads: Create runs on the settings window's thread. DestroyWindow and
// SetLoopLastEnabled may be called from any thread: they hand their window
// work to the window's own thread (DestroyWindow waits for it).
#include <memory>
#include <string>

#include "dialog/ticker_requests.h"
#include "layers/capture_frame.h"
#include "layers/dc_frame.h"
#include "layers/frame.h"
#include "ticker/ticker.h"

namespace belumira {

// The live objects the pages edit; they outlive the dialog.
struct DialogObjects {
  Ticker& ticker;
  Frame& imageFrame;
  CaptureFrame& cameraFrame;
  DCFrame& movieFrame;
  TickerRequests& tickerRequests;
};

class SettingsDialog {
 public:
  virtual ~SettingsDialog() = default;
  // Creates the sheet window, hidden; its handle, or null when the system
  // could not make it.
  virtual void* Create() = 0;
  virtual bool HasWindow() const = 0;
  // Destroys the sheet window on its own thread and waits for that; false
  // when it could not be done (the window's thread does not answer).
  virtual bool DestroyWindow() = 0;
  // The Text properties page's "Loop last" enable flag. The page's refresh
  // and the field's enabling follow on the page's thread.
  virtual void SetLoopLastEnabled(bool enabled) = 0;
};

}  // namespace belumira
