#include "plugin/frame_loop.h"

#include <cstring>
#include <exception>

#include "base/log.h"
#include "channel/ipc_channel.h"
#include "channel/peeked_message.h"
#include "channel/picture_block.h"
#include "graphics/graphics_guards.h"
#include "layers/layer_order.h"
#include "plugin/process_state.h"

namespace belumira {

void FrameLoop::RenderFrame(HostTexture* texture, HostVertex* vertices, IPCChannel* channel, bool deviceObjectsReady) {
  ProcessState& process = Process();
  if (!process.g_pDevice) return;  // no device between OnDXClose and OnDXInit
  process.g_pDevice->SetHostTexture(0, texture);
  process.g_pDevice->DrawVideoQuad(vertices);
  if (!deviceObjectsReady) return;  // a failed OnDXInit: the video alone
  // Before the first start there is neither a channel nor a clock: the
  // video alone (the transforms would only be set and put back).
  if (!process.g_frameClock) return;

  const belumira::LayerPair order =
      belumira::DrawOrder(process.InvZOrder.load(), process.BackLayerSlot, process.FrontLayerSlot);
  if (NothingToDo(channel, order)) {
    // The time still passes here, as it did through steps that drew
    // nothing: the next frame that draws moves its texts by one frame's
    // time, not by every frame skipped.
    process.g_frameClock->Reset();
    return;
  }

  gfx::TransformGuard savedTransforms(*process.g_pDevice);
  process.g_pDevice->SetTransform(gfx::TransformKind::View, viewMatrix);
  process.g_pDevice->SetTransform(gfx::TransformKind::Projection, projectionMatrix);

  // The Text properties page's Send and Clear, on this thread: the ticker
  // measures texts with the device.
  m_tickerRequests.Take(ticker);
  MessageStep(channel);
  const float elapsed = process.g_frameClock->ElapsedSeconds();
  // The ticker's render-target pass first: it reads nothing of the output,
  // and under Wine a target switch waits for everything drawn before it.
  // Its box goes onto the output after the layers, with no switch there.
  bool tickerOk = TickerHalf([&] { ticker.PrepareTicker(elapsed); });
  // Back to front: movie, the two swappable layers, then the ticker on top.
  movieFrame.Render(elapsed);
  if (order.back != nullptr) order.back->Render(elapsed);
  if (order.front != nullptr) order.front->Render(elapsed);
  tickerOk = TickerHalf([&] { ticker.FinishTicker(); }) && tickerOk;
  if (tickerOk) m_tickerError.clear();
  // Last, once everything is drawn: see DCFrame::UploadForNextFrame and
  // Frame::PreloadFilled.
  movieFrame.UploadForNextFrame();
  if (order.back != nullptr) order.back->PreloadFilled();
  if (order.front != nullptr) order.front->PreloadFilled();
}

// Each part answers for itself, from what the drawing thread owns or reads
// whole from the other threads (a queue's count, a request flag).
bool FrameLoop::NothingToDo(const IPCChannel* channel, const LayerPair& order) {
  if (m_tickerRequests.AnyWaiting() || (channel != nullptr && channel->AnyWaiting())) return false;
  if (!ticker.Idle() || !movieFrame.Idle()) return false;
  return (order.back == nullptr || order.back->Idle()) && (order.front == nullptr || order.front->Idle());
}

// At most one record a frame: TextQueue, then ControlQueue, then PictureQueue.
// A queue that delivered holds back the later ones; a text the ticker
// refuses is offered again next frame and holds back nothing, or one text
// that waits for room would hold back every window request and picture
// behind it for minutes.
void FrameLoop::MessageStep(IPCChannel* channel) {
  if (!channel) return;  // the channel could not start: no messages
  if (PeekedMessage text = channel->Peek(TextQueue)) {
    if (HandleText(channel, text)) return;
  }
  if (PeekedMessage control = channel->Peek(ControlQueue)) {
    HandleControl(control);
    return;
  }
  if (PeekedMessage picture = channel->Peek(PictureQueue)) {
    // The image frame owns the block from now on.
    if (auto* block = static_cast<PictureBlock*>(picture.TakePayload()))
      imageFrame.ShowPicture(block, channel->PictureMemory());
  }
}

bool FrameLoop::HandleText(IPCChannel* channel, PeekedMessage& record) {
  const auto* text = static_cast<const char16_t*>(record.Payload());
  switch (record.Kind()) {
    case kKindShowText:
      if (text == nullptr) {
        LOG_LINE("Text record without text dropped");
      } else if (!ticker.AddMessage(text)) {
        record.KeepForNextFrame();
        return false;
      }
      break;
    case kKindDeleteText:
      if (text != nullptr) {
        ticker.RemoveMessages(text);
        channel->RemoveText(text);
      }
      break;
    case kKindClearText:
      ticker.ClearMessages();
      channel->Clear(TextQueue);
      break;
    default:
      LOG_LINE_HEX("Unknown text record dropped", record.Kind());
      break;
  }
  return true;
}

// An error while the ticker renders stays here: the ticker has put the host's
// render target back and the transforms come back with the frame's guard.
// The same error every frame (a missing box picture is retried each frame)
// is logged once, until a frame succeeds again.
template <typename Half>
bool FrameLoop::TickerHalf(Half&& half) {
  try {
    half();
    return true;
  } catch (const std::exception& error) {
    if (m_tickerError != error.what()) {
      m_tickerError = error.what();
      LogLine(__LINE__, error.what());
    }
  }
  return false;
}

void FrameLoop::HandleControl(const PeekedMessage& record) {
  if (record.Kind() == kKindAttach) {
    std::uint32_t window = 0;
    if (record.Payload() != nullptr) std::memcpy(&window, record.Payload(), sizeof window);
    // A value that names no window is refused (and logged); the record goes all the same.
    movieFrame.AttachWindow(window);
  } else if (record.Kind() == kKindDetach) {
    movieFrame.DetachWindow();
  }
}

}  // namespace belumira
