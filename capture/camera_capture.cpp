#include "capture/camera_capture.h"

#include <exception>
#include <utility>

#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

CameraCapture::CameraCapture(CaptureDevice& device, std::unique_ptr<CaptureGraph> graph,
                             const CaptureCallbacks& callbacks, std::int32_t userData, std::int32_t flip)
    : m_graph(std::move(graph)),
      m_flip(flip),
      m_device(device),
      m_handOff(callbacks, userData, m_flip, [this](std::int32_t width, std::int32_t height) {
        return m_graph->MakePicture(width, height);
      }) {}

CameraCapture::~CameraCapture() {
  Teardown();
  // GDI+ is started once per capture object and ends with it, after the
  // picture (a GDI+ object) is gone.
  if (m_gdiplusStarted) m_graph->ShutdownGdiplus();
}

std::int32_t CameraCapture::Start() {
  const std::int32_t state = m_state;
  if (state == kRunning) return kCaptureOk;
  if (state != kPaused) {
    // Stopped or closed: a new graph, so the grabber sends the format again.
    const CaptureResult built = Build();
    if (CaptureFailed(built)) return built;
  }
  const CaptureResult hr = m_graph->Run();
  if (!CaptureFailed(hr)) m_state = kRunning;
  return hr;
}

std::int32_t CameraCapture::Pause() {
  if (m_state != kRunning) return kCaptureOk;
  const CaptureResult hr = m_graph->Pause();
  if (!CaptureFailed(hr)) m_state = kPaused;
  return hr;
}

std::int32_t CameraCapture::Stop() {
  const std::int32_t state = m_state;
  if (state != kRunning && state != kPaused) return kCaptureOk;
  const CaptureResult hr = m_graph->Stop();
  if (!CaptureFailed(hr)) m_state = kStopped;
  return hr;
}

void CameraCapture::ToggleMirror(Mirror mirror) {
  std::int32_t flip = m_flip;
  m_flip = mirror == Mirror::LeftRight ? ToggleLeftRight(flip) : ToggleTopBottom(flip);
}

CaptureResult CameraCapture::Build() {
  Teardown();
  if (!m_gdiplusStarted) {
    const CaptureResult hr = m_graph->StartGdiplus();
    if (CaptureFailed(hr)) return hr;
    m_gdiplusStarted = true;
  }
  m_handOff.Reset();
  CaptureResult hr = kCaptureFail;
  try {
    hr = m_graph->CreateGraph();
    if (!CaptureFailed(hr)) hr = m_graph->CreateGrabber(m_handOff);
    if (!CaptureFailed(hr)) hr = m_graph->AddFilter(GraphFilter::Grabber, u"Shot Filter");
    if (!CaptureFailed(hr)) hr = m_graph->CreateNullRenderer();
    if (!CaptureFailed(hr)) hr = m_graph->AddFilter(GraphFilter::Renderer, u"Null Renderer");
    if (!CaptureFailed(hr)) hr = m_graph->SetBuilderGraph();
    if (!CaptureFailed(hr)) hr = m_graph->AddFilter(GraphFilter::Device, u"Video Capture");
    if (!CaptureFailed(hr)) hr = m_graph->RenderStream();
  } catch (const std::exception& error) {
    // The grabber's and the renderer's creation raise their texts here; they
    // end the build like a failing call.
    LogLine(__LINE__, error.what());
    hr = kCaptureFail;
  }
  if (CaptureFailed(hr)) {
    LOG_LINE_HEX("Camera graph build failed", hr);
    Dismantle();
    return hr;
  }
  m_state = kStopped;
  m_device.inUse = true;
  return kCaptureOk;
}

void CameraCapture::Teardown() {
  if (m_state == kClosed) return;
  // No samples from here on, before the graph stops.
  m_graph->DetachCallback();
  const std::int32_t state = m_state;
  if (state == kRunning || state == kPaused) {
    const CaptureResult hr = m_graph->Stop();
    if (CaptureFailed(hr)) LOG_LINE_HEX("Camera graph did not stop; released all the same", hr);
    else m_state = kStopped;
  }
  Dismantle();
  m_state = kClosed;
}

void CameraCapture::Dismantle() {
  m_graph->DetachCallback();
  m_graph->RemoveDownstream();
  // RemoveDownstream has taken the grabber and the renderer out already; the
  // graph's answer for a filter it no longer holds is passed over.
  m_graph->RemoveFilter(GraphFilter::Device);
  m_graph->RemoveFilter(GraphFilter::Grabber);
  m_graph->RemoveFilter(GraphFilter::Renderer);
  m_graph->ReleaseGraph();
  m_graph->DestroyFilters();
  // The picture after the graph: the streaming thread is gone with it.
  m_handOff.DestroyPicture();
  m_device.inUse = false;
}

}  // namespace belumira
