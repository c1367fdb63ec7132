#include "capture/camera_capture.h"

#include <exception>
#include <utility>

#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

// One graph and what its streaming side uses. GDI+ is started once per
// graph object and ends with it, after the picture (a GDI+ object).
struct CameraCapture::Graph {
  Graph(std::shared_ptr<CaptureDevice> graphDevice, std::unique_ptr<CaptureGraph> graphCalls,
        const CaptureCallbacks& callbacks, std::int32_t userData, std::shared_ptr<std::atomic<std::int32_t>> graphFlip)
      : device(std::move(graphDevice)),
        flip(std::move(graphFlip)),
        calls(std::move(graphCalls)),
        handOff(callbacks, userData, *flip,
                [c = calls.get()](std::int32_t width, std::int32_t height) { return c->MakePicture(width, height); }) {}
  ~Graph() {
    handOff.DestroyPicture();
    if (gdiplusStarted) calls->ShutdownGdiplus();
  }
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  // The graph's build steps, stopped at the first failure (which leaves its
  // pieces for Dismantle).
  CaptureResult Build();

  // Takes apart whatever a build made, passing over missing pieces, and
  // frees the device.
  void Dismantle() {
    calls->DetachCallback();
    calls->RemoveDownstream();
    // RemoveDownstream has taken the grabber and the renderer out already;
    // the graph's answer for a filter it no longer holds is passed over.
    calls->RemoveFilter(GraphFilter::Device);
    calls->RemoveFilter(GraphFilter::Grabber);
    calls->RemoveFilter(GraphFilter::Renderer);
    calls->ReleaseGraph();
    calls->DestroyFilters();
    // The picture after the graph: the streaming thread is gone with it.
    handOff.DestroyPicture();
    device->inUse = false;
  }

  std::shared_ptr<CaptureDevice> device;
  std::shared_ptr<std::atomic<std::int32_t>> flip;
  std::unique_ptr<CaptureGraph> calls;
  SampleHandOff handOff;
  bool gdiplusStarted = false;
};

CameraCapture::CameraCapture(std::shared_ptr<CaptureDevice> device, GraphMaker makeGraph,
                             const CaptureCallbacks& callbacks, std::int32_t userData, std::int32_t flip)
    : m_device(std::move(device)),
      m_makeGraph(std::move(makeGraph)),
      m_callbacks(callbacks),
      m_userData(userData),
      m_flip(std::make_shared<std::atomic<std::int32_t>>(flip)) {
  MakeGraph();
}

CameraCapture::~CameraCapture() { Teardown(); }

bool CameraCapture::MakeGraph() {
  if (m_graph) return true;
  std::unique_ptr<CaptureGraph> calls = m_makeGraph ? m_makeGraph(*m_device) : nullptr;
  if (!calls) return false;
  m_graph = std::make_shared<Graph>(m_device, std::move(calls), m_callbacks, m_userData, m_flip);
  return true;
}

SampleHandOff* CameraCapture::HandOff() { return m_graph ? &m_graph->handOff : nullptr; }

std::int32_t CameraCapture::Start() {
  const std::int32_t state = m_state;
  if (state == kRunning) return kCaptureOk;
  // Stopped or closed: a new graph, so the grabber sends the format again.
  return InTime(state == kPaused ? Steps::kRun : Steps::kBuildAndRun);
}

std::int32_t CameraCapture::Pause() {
  if (m_state != kRunning) return kCaptureOk;
  return InTime(Steps::kPause);
}

std::int32_t CameraCapture::Stop() {
  const std::int32_t state = m_state;
  if (state != kRunning && state != kPaused) return kCaptureOk;
  const std::optional<CaptureResult> hr = StopInTime();
  if (!hr) return kCaptureLate;
  if (!CaptureFailed(*hr)) m_state = kStopped;
  return *hr;
}

std::optional<CaptureResult> CameraCapture::StopInTime() {
  const std::shared_ptr<Graph> graph = m_graph;
  CaptureGraph& calls = *graph->calls;
  const std::optional<CaptureResult> hr =
      CallWithin([graph] { return graph->calls->Stop(); },
                 // The stop's own thread, once the driver has answered: no sample can
                 // reach the hand-off any more, so the graph goes and the device is free.
                 [graph] { graph->Dismantle(); }, std::chrono::steady_clock::now() + m_stopWait,
                 [&calls] { calls.PinCode(); }, calls.CallScope());
  if (hr) return hr;
  LOG_LINE_HEX("Camera graph did not stop in time: left to finish alone, ms", m_stopWait.count());
  m_graph.reset();
  m_state = kClosed;
  return std::nullopt;
}

void CameraCapture::ToggleMirror(Mirror mirror) {
  const std::int32_t flip = m_flip->load();
  m_flip->store(mirror == Mirror::LeftRight ? ToggleLeftRight(flip) : ToggleTopBottom(flip));
}

CaptureResult CameraCapture::Build() { return InTime(Steps::kBuild); }

CaptureResult CameraCapture::Graph::Build() {
  if (!gdiplusStarted) {
    const CaptureResult hr = calls->StartGdiplus();
    if (CaptureFailed(hr)) return hr;
    gdiplusStarted = true;
  }
  handOff.Reset();
  CaptureResult hr = kCaptureFail;
  try {
    hr = calls->CreateGraph();
    if (!CaptureFailed(hr)) hr = calls->CreateGrabber(handOff);
    if (!CaptureFailed(hr)) hr = calls->AddFilter(GraphFilter::Grabber, u"Shot Filter");
    if (!CaptureFailed(hr)) hr = calls->CreateNullRenderer();
    if (!CaptureFailed(hr)) hr = calls->AddFilter(GraphFilter::Renderer, u"Null Renderer");
    if (!CaptureFailed(hr)) hr = calls->SetBuilderGraph();
    if (!CaptureFailed(hr)) hr = calls->AddFilter(GraphFilter::Device, u"Video Capture");
    if (!CaptureFailed(hr)) hr = calls->RenderStream();
  } catch (const std::exception& error) {
    // The grabber's and the renderer's creation raise their texts here; they
    // end the build like a failing call.
    LogLine(__LINE__, error.what());
    hr = kCaptureFail;
  }
  if (CaptureFailed(hr)) LOG_LINE_HEX("Camera graph build failed", hr);
  return hr;
}

CaptureResult CameraCapture::InTime(Steps steps) {
  const bool build = steps == Steps::kBuild || steps == Steps::kBuildAndRun;
  if (build) {
    Teardown();
    if (m_device->inUse) {
      // Another graph holds it (one left to its stop or build frees it when
      // it ends).
      LOG_LINE("Camera graph not built: its device is still in use");
      return kCaptureDeviceBusy;
    }
    if (!MakeGraph()) return kCaptureFail;
    // Taken before the build, so a build left to its thread keeps the device
    // until that thread has taken its graph apart.
    m_device->inUse = true;
  }
  const std::shared_ptr<Graph> graph = m_graph;
  CaptureGraph& calls = *graph->calls;
  // Written on the steps' thread, read here once they returned in time.
  auto built = std::make_shared<std::atomic<bool>>(!build);
  const std::optional<CaptureResult> hr = CallWithin(
      [graph, steps, built] {
        if (steps == Steps::kPause) return graph->calls->Pause();
        if (steps != Steps::kRun) {
          const CaptureResult hr = graph->Build();
          if (CaptureFailed(hr)) return hr;
          *built = true;
          if (steps == Steps::kBuild) return hr;
        }
        return graph->calls->Run();
      },
      // The steps' own thread, once the driver has answered: whatever they
      // left is stopped and taken apart there, then the device is free.
      [graph] {
        graph->calls->DetachCallback();
        graph->calls->Stop();
        graph->Dismantle();
      },
      std::chrono::steady_clock::now() + m_startWait, [&calls] { calls.PinCode(); }, calls.CallScope());
  if (!hr) {
    LOG_LINE_HEX("Camera graph did not answer in time: left to finish alone, ms", m_startWait.count());
    m_graph.reset();
    m_state = kClosed;
    return kCaptureLate;
  }
  if (!*built) {
    graph->Dismantle();
    return *hr;
  }
  if (CaptureFailed(*hr)) {
    if (build) m_state = kStopped;  // built; its run failed
    return *hr;
  }
  m_state = steps == Steps::kBuild ? kStopped : steps == Steps::kPause ? kPaused : kRunning;
  return *hr;
}

void CameraCapture::Teardown() {
  if (m_state == kClosed) return;
  // No samples from here on, before the graph stops.
  m_graph->calls->DetachCallback();
  const std::int32_t state = m_state;
  if (state == kRunning || state == kPaused) {
    const std::optional<CaptureResult> hr = StopInTime();
    if (!hr) return;  // the stop's thread takes the graph apart
    if (CaptureFailed(*hr))
      LOG_LINE_HEX("Camera graph did not stop; released all the same", *hr);
    else
      m_state = kStopped;
  }
  m_graph->Dismantle();
  m_state = kClosed;
}

}  // namespace belumira
