#pragma once
// What DrawFrame does in one frame once it holds the run lock: the host's
// video, at most one queued record, the elapsed time, then the layers and
// the ticker back to front; or, when no message waits and no layer or the
// ticker would draw or change anything, the video alone. The plug-in object
// owns it and hands it the channel of the moment.
//
// Threads: the host's drawing thread only, under the plug-in's run lock; it
// alone writes m_tickerError.
#include <string>

#include "base/vdj_plugin_interface.h"
#include "dialog/ticker_requests.h"
#include "graphics/graphics_values.h"
#include "layers/dc_frame.h"
#include "layers/image_frame.h"
#include "layers/layer_order.h"
#include "ticker/ticker.h"

namespace belumira {

class IPCChannel;
class PeekedMessage;

class FrameLoop {
 public:
  // The plug-in object's parts the loop drives; they outlive it.
  struct Parts {
    Ticker& ticker;
    ImageFrame& imageFrame;
    DCFrame& movieFrame;
    TickerRequests& tickerRequests;
    // Set by OnDXInit, under the same run lock.
    const gfx::Matrix4& viewMatrix;
    const gfx::Matrix4& projectionMatrix;
  };
  explicit FrameLoop(const Parts& parts)
      : ticker(parts.ticker),
        imageFrame(parts.imageFrame),
        movieFrame(parts.movieFrame),
        m_tickerRequests(parts.tickerRequests),
        viewMatrix(parts.viewMatrix),
        projectionMatrix(parts.projectionMatrix) {}
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // `channel` may be null (not started, or it could not start);
  // `deviceObjectsReady` is false after a failed OnDXInit (the video alone).
  void RenderFrame(HostTexture* texture, HostVertex* vertices, IPCChannel* channel, bool deviceObjectsReady);

 private:
  // No message waits and no layer would draw or change anything: the frame
  // skips everything after the video.
  bool NothingToDo(const IPCChannel* channel, const LayerPair& order);
  // The frame loop's text path.
  void MessageStep(IPCChannel* channel);
  // False when the ticker refused the text (it waits for the next frame).
  bool HandleText(IPCChannel* channel, PeekedMessage& record);
  // The movie window's attach and detach requests (ControlQueue).
  void HandleControl(const PeekedMessage& record);
  // One half of the ticker's frame (Ticker::PrepareTicker or FinishTicker);
  // false when it threw (logged once while the same error repeats).
  template <typename Half>
  bool TickerHalf(Half&& half);

  Ticker& ticker;
  ImageFrame& imageFrame;
  DCFrame& movieFrame;
  TickerRequests& m_tickerRequests;
  const gfx::Matrix4& viewMatrix;
  const gfx::Matrix4& projectionMatrix;
  // The text of the last ticker error logged, so one that repeats every
  // frame is logged once; cleared by a frame that draws.
  std::string m_tickerError;
};

}  // namespace belumira
