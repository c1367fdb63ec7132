#pragma once
// The settings window as the plug-in object sees it: built on the thread
// that asks for it, hidden, and destroyed on that same thread whoever asks.
//
// Threads: Create runs on the settings window's thread. DestroyWindow and
// SetLoopLastEnabled may be called from any thread: they hand their window
// work to the window's own thread (DestroyWindow waits for it).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "dialog/ticker_requests.h"
#include "layers/capture_frame.h"
#include "layers/dc_frame.h"
#include "layers/image_frame.h"
#include "settings/template_store.h"
#include "ticker/ticker.h"

namespace belumira {

// The live objects the pages edit; they outlive the dialog.
struct DialogObjects {
  Ticker& ticker;
  ImageFrame& imageFrame;
  CaptureFrame& cameraFrame;
  DCFrame& movieFrame;
  TickerRequests& tickerRequests;
  // The Template page's store (it keeps the name the page loaded last) and
  // the one flag of the camera's and image layer's drawing order.
  TemplateStore& templates;
  std::atomic<std::int32_t>& invZOrder;
};

class SettingsDialog {
 public:
  virtual ~SettingsDialog() = default;
  // Creates the sheet window, hidden; its handle, or null when the system
  // could not make it.
  virtual void* Create() = 0;
  virtual bool HasWindow() const = 0;
  // What became of a destroy.
  enum class Destroy {
    kDone,  // the window is gone
    // Asked on the window's own thread while one of its pages' handlers is
    // inside a chooser there: the chooser is told to close, and once the
    // handler has returned the window goes and the object deletes itself.
    // The caller lets go of it.
    kWhenHandlerReturns,
    // The window's thread did not answer in time: the window stays, and
    // goes with the object if the thread comes back. The caller lets go.
    kNotAnswered,
  };
  // Destroys the sheet window on its own thread and waits for that (at most
  // 10 s), also until a page's handler there has left its chooser.
  virtual Destroy DestroyWindow() = 0;
  // The Text properties page's "Loop last" enable flag. The page's refresh
  // and the field's enabling follow on the page's thread.
  virtual void SetLoopLastEnabled(bool enabled) = 0;
};

}  // namespace belumira
