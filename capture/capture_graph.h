#pragma once
// The platform calls of one CameraCapture (DirectShow and GDI+ on Windows, a
// recording fake in tests), one per step of its build and teardown. Every
// call tolerates the objects of earlier steps being missing, so a build that
// failed part-way can be taken apart with the same calls.
#include <cstdint>
#include <memory>

#include "capture/capture_picture.h"
#include "capture/capture_result.h"
#include "capture/deadline_call.h"

namespace belumira {

class SampleHandOff;

enum class GraphFilter { Device, Grabber, Renderer };

class CaptureGraph {
 public:
  virtual ~CaptureGraph() = default;

  virtual CaptureResult StartGdiplus() = 0;
  virtual void ShutdownGdiplus() = 0;

  // The filter graph, the capture graph builder and the graph's control.
  virtual CaptureResult CreateGraph() = 0;
  // The sample grabber ("Shot Filter") whose callback feeds `handOff`. May
  // throw PluginError with the grabber's texts.
  virtual CaptureResult CreateGrabber(SampleHandOff& handOff) = 0;
  // The null renderer. May throw PluginError.
  virtual CaptureResult CreateNullRenderer() = 0;
  virtual CaptureResult AddFilter(GraphFilter filter, const char16_t* name) = 0;
  virtual CaptureResult SetBuilderGraph() = 0;
  // Device's capture pin -> grabber -> null renderer (video).
  virtual CaptureResult RenderStream() = 0;

  virtual CaptureResult Run() = 0;
  virtual CaptureResult Pause() = 0;
  virtual CaptureResult Stop() = 0;

  // No more samples reach the hand-off.
  virtual void DetachCallback() = 0;
  // Disconnects and removes everything downstream of the device's filter.
  virtual void RemoveDownstream() = 0;
  // A filter that is no longer in the graph answers a failure, which the
  // teardown passes over.
  virtual CaptureResult RemoveFilter(GraphFilter filter) = 0;
  // The control, the builder and the graph.
  virtual void ReleaseGraph() = 0;
  // The grabber (and its callback) and the null renderer.
  virtual void DestroyFilters() = 0;

  // The picture the hand-off fills (GDI+ must be started).
  virtual std::unique_ptr<CapturePicture> MakePicture(std::int32_t width, std::int32_t height) = 0;

  // What a thread of ours needs around the calls above (COM on Windows);
  // it must not refer to the graph, which may be gone before it ends.
  virtual ThreadScope CallScope() const = 0;
  // Keeps our code loaded for the rest of the process, for a stop left to
  // finish on its own thread.
  virtual void PinCode() = 0;
};

}  // namespace belumira
