#include "plugin/sms_ticker.h"

#include <cstring>
#include <exception>

#include "channel/ipc_channel.h"
#include "channel/queued_message.h"
#include "base/log.h"
#include "base/plugin_error.h"
#include "graphics/graphics_guards.h"
#include "layers/layer_order.h"
#include "plugin/plugin_globals.h"

namespace belumira {

namespace {
constexpr const char* kPluginName = "Belumira VDJPlugin v2.44";
constexpr const char* kAuthor = "Belumira International";
constexpr const char* kDescription = "Belumira Message To Screen";

// Nothing thrown may cross into the host: log the error's text and answer a
// failure result.
template <typename Body>
HostResult GuardSlot(Body&& body) {
  try {
    body();
    return kHostOk;
  } catch (const std::exception& error) {
    LogLine(__LINE__, error.what());
  } catch (...) {
    LogLine(__LINE__, "Unknown error");
  }
  return kHostFail;
}
}  // namespace

SMSTicker::SMSTicker(PluginPlatform platform)
    : m_platform(std::move(platform)),
      ticker(m_platform.screenPixelsPerInchY),
      m_templates(m_platform.templateFiles, m_platform.makeDomDocument,
                  belumira::TemplateTargets{&imageFrame, &ticker, &cameraFrame, &InvZOrder, &m_cameraOperations}) {
  CameraFrameGlobal = &cameraFrame;
  BackLayerSlot = &cameraFrame;
  FrontLayerSlot = &imageFrame;
  InvZOrder = 0;
  if (m_platform.makeWindowCopy) movieFrame.SetWindowCopy(m_platform.makeWindowCopy());
  if (m_platform.captureDevices) cameraFrame.SetCaptureDevices(m_platform.captureDevices());
}

SMSTicker::~SMSTicker() {
  if (g_runState != RunState::NeverStarted) {
    // Only the flag here; the page's refresh is posted to its own thread.
    SetDialogLoopLast(true);
    channel.reset();  // stops the pipe thread and waits for it
    g_frameClock.reset();
    g_tickSource.reset();
    g_runState = RunState::NeverStarted;
  }
  std::unique_ptr<belumira::SettingsDialog> dialog;
  {
    MutexLock guard(m_dialogLock);
    dialog = std::move(settingsDialog);
  }
  DestroySettingsDialog(std::move(dialog));
  // Also after a failed OnDXInit, which keeps the device for the video.
  g_pTextSprite.reset();
  g_pDevice.reset();
  // Before the log closes: a graph that does not stop in time, and a
  // callback caught inside the frame, are logged.
  cameraFrame.SetCapture(nullptr);
  ReleaseCameraFrameGlobal(&cameraFrame);
  LOG_LINE("Plugin closed");
  LogClose();
  if (BackLayerSlot == &cameraFrame || BackLayerSlot == &imageFrame) BackLayerSlot = nullptr;
  if (FrontLayerSlot == &cameraFrame || FrontLayerSlot == &imageFrame) FrontLayerSlot = nullptr;
}

HostResult VDJ_API SMSTicker::OnHostLoad() { return kHostOk; }

HostResult VDJ_API SMSTicker::DescribePlugin(PluginInfo* info) {
  return GuardSlot([&] {
    if (info == nullptr) throw PluginError("DescribePlugin: no info record");
    info->Author = kAuthor;
    info->PluginName = kPluginName;
    info->Description = kDescription;
    info->Bitmap = m_platform.loadPluginBitmap ? m_platform.loadPluginBitmap() : nullptr;
    info->Flags = 0;
    LOG_LINE(kPluginName);
  });
}

HostResult VDJ_API SMSTicker::DeletingDestructor(std::uint32_t deallocate) {
  if (deallocate != 0) {
    delete this;
  } else {
    this->~SMSTicker();
  }
  return kHostOk;
}

HostResult VDJ_API SMSTicker::OnHostParameter(std::int32_t) { return kHostOk; }

HostResult VDJ_API SMSTicker::ProvideSettingsWindow(HostWindow* window) {
  // Every request stands for a new settings dialog, which starts without a
  // template to apply again.
  m_templates.ForgetTemplate();
  // A platform without a settings window says so rather than hand out none.
  if (!m_platform.makeSettingsDialog) return kHostNotImplemented;
  return GuardSlot([&] { RebuildSettingsDialog(window); });
}

void SMSTicker::RebuildSettingsDialog(HostWindow* window) {
  if (window == nullptr) throw PluginError("ProvideSettingsWindow: no window pointer");
  LOG_LINE("Destroying properties dialog");
  std::unique_ptr<belumira::SettingsDialog> old;
  {
    MutexLock guard(m_dialogLock);
    old = std::move(settingsDialog);
  }
  DestroySettingsDialog(std::move(old));
  LOG_LINE("Build new properties dialog");
  std::unique_ptr<belumira::SettingsDialog> made = m_platform.makeSettingsDialog(
      belumira::DialogObjects{ticker, imageFrame, cameraFrame, movieFrame, m_tickerRequests, m_templates, InvZOrder});
  if (!made) throw PluginError("Properties dialog could not be built");
  LOG_LINE("Properties dialog create");
  // Made on this thread before any other can reach it.
  void* const handle = made->Create();
  if (handle == nullptr) {
    // A host handed a null window with success would show nothing and never
    // ask again; an error lets it know.
    throw PluginError("Properties dialog creation failed");
  }
  {
    MutexLock guard(m_dialogLock);
    settingsDialog = std::move(made);
  }
  LOG_LINE("Properties dialog creation success");
  *window = handle;
  LOG_LINE_HEX("Handle for VDJ WINDOW is", reinterpret_cast<std::uintptr_t>(handle));
}

belumira::SettingsDialog* SMSTicker::SettingsDialogObject() const {
  MutexLock guard(m_dialogLock);
  return settingsDialog.get();
}

void SMSTicker::SetDialogLoopLast(bool enabled) {
  // The dialog only stores the flag and posts the refresh: never waits.
  MutexLock guard(m_dialogLock);
  if (settingsDialog) settingsDialog->SetLoopLastEnabled(enabled);
}

void SMSTicker::DestroySettingsDialog(std::unique_ptr<belumira::SettingsDialog> dialog) {
  if (!dialog) {
    LOG_LINE("No properties dialog to destroy");
    return;
  }
  if (dialog->HasWindow()) {
    LOG_LINE("Destroying properties dialog window");
    switch (dialog->DestroyWindow()) {
      case belumira::SettingsDialog::Destroy::kDone:
        break;
      case belumira::SettingsDialog::Destroy::kWhenHandlerReturns:
        // This thread is inside the page's chooser: the object deletes
        // itself once the page's handler has returned, running our code
        // after the plug-in object may be gone.
        LOG_LINE("Properties dialog window goes when its chooser has closed");
        PinCode();
        static_cast<void>(dialog.release());
        LOG_LINE("Nulling properties dialog variable");
        return;
      case belumira::SettingsDialog::Destroy::kNotAnswered:
        // The window still routes its messages to the object: let go of
        // both rather than free what a live window points at. Should its
        // thread come back, our code runs then.
        LOG_LINE("Properties dialog window could not be destroyed");
        PinCode();
        static_cast<void>(dialog.release());
        return;
    }
  }
  LOG_LINE("Freeing properties dialog variable");
  dialog.reset();
  LOG_LINE("Nulling properties dialog variable");
}

void SMSTicker::PinCode() {
  // The same pin the picture loaders take for a load left running.
  if (m_platform.layers.pinCode) m_platform.layers.pinCode();
}

HostResult VDJ_API SMSTicker::OnDXInit() {
  return GuardSlot([&] {
    std::lock_guard<std::mutex> guard(m_runLock);
    InitDevice();
  });
}

void SMSTicker::InitDevice() {
  LOG_LINE("OnDXInit() primitive called!");
  // A second OnDXInit without OnDXClose replaces the device: nothing may keep
  // pointing at the old one or its text sprite.
  ticker.ReleaseDeviceObjects();
  imageFrame.ReleaseDeviceObjects();
  cameraFrame.ReleaseDeviceObjects();
  movieFrame.ReleaseDeviceObjects();
  // A failed set-up must not leave half-made objects behind for DrawFrame;
  // the host's device itself stays, so the audience still sees the video
  // rather than black.
  m_deviceObjectsReady = false;
  struct PartialInit {
    bool done = false;
    ~PartialInit() {
      if (!done) g_pTextSprite.reset();
    }
  } partial;

  g_pDevice = m_platform.wrapDevice ? m_platform.wrapDevice(D3DDevice) : nullptr;
  if (!g_pDevice) throw PluginError("D3DDevice->GetViewport");
  gfx::Viewport viewport;
  if (!g_pDevice->GetViewport(viewport)) throw PluginError("D3DDevice->GetViewport");
  projectionMatrix = gfx::Matrix4::OrthoLH(static_cast<float>(viewport.width), static_cast<float>(viewport.height), 1.0f, 10.0f);
  viewMatrix = gfx::Matrix4::Identity();

  g_pTextSprite = g_pDevice->CreateSprite();
  if (!g_pTextSprite) throw PluginError("D3DXCreateSprite(g_pTextSprite) failed");
  // Device objects, in this order: cameraFrame, imageFrame, ticker,
  // movieFrame, then the template reload.
  try {
    cameraFrame.CreateDeviceObjects(*g_pDevice);
    imageFrame.CreateDeviceObjects(*g_pDevice);
    ticker.CreateDeviceObjects(*g_pDevice, g_pTextSprite.get());
    movieFrame.CreateDeviceObjects(*g_pDevice);
  } catch (...) {
    // The device goes with this failed set-up: nothing may keep pointing at it.
    ticker.ReleaseDeviceObjects();
    imageFrame.ReleaseDeviceObjects();
    cameraFrame.ReleaseDeviceObjects();
    movieFrame.ReleaseDeviceObjects();
    throw;
  }
  partial.done = true;
  m_deviceObjectsReady = true;
  // The template last loaded on the Template page, for the new device's
  // objects (the ticker's set-up has just reset the font). Logs its errors,
  // never fails the slot and never waits for the rotator.
  m_templates.Reapply();
}

HostResult VDJ_API SMSTicker::OnDXClose() {
  return GuardSlot([&] {
    std::lock_guard<std::mutex> guard(m_runLock);
    CloseDevice();
  });
}

void SMSTicker::CloseDevice() {
  LOG_LINE("OnDXClose() primitive called!");
  m_deviceObjectsReady = false;
  ticker.ReleaseDeviceObjects();
  imageFrame.ReleaseDeviceObjects();
  cameraFrame.ReleaseDeviceObjects();
  movieFrame.ReleaseDeviceObjects();
  g_pTextSprite.reset();
  g_pDevice.reset();
}

HostResult VDJ_API SMSTicker::OnStartEffect() {
  return GuardSlot([&] { StartEffect(); });
}

void SMSTicker::StartEffect() {
  LOG_LINE("Starting plugin");
  std::unique_lock<std::mutex> clockGuard(m_runLock);
  if (g_runState == RunState::NeverStarted) {
    if (m_platform.makeTickSource) g_tickSource = m_platform.makeTickSource();
    if (!g_tickSource) throw PluginError("Timer creation failed");
    g_frameClock = std::make_unique<FrameClock>(*g_tickSource);
    LOG_LINE("Timer created");
    m_tickerRequests.Open();
    // The number of back messages is frozen once the effect has run. The
    // dialog lives on the UI thread: never reached with the lock held.
    clockGuard.unlock();
    SetDialogLoopLast(false);
  } else {
    // The camera comes back as it was at the stop: running, or paused. Its
    // graph is built outside the lock DrawFrame takes.
    clockGuard.unlock();
    cameraFrame.ResumeAfterRestart();
    clockGuard.lock();
    if (g_frameClock) g_frameClock->Reset();
    LOG_LINE("System is restarted");
  }
  if (clockGuard.owns_lock()) clockGuard.unlock();
  // A start without a stop: the old channel goes first, so that one server
  // thread at a time owns the pipe.
  std::unique_ptr<IPCChannel> old;
  {
    std::lock_guard<std::mutex> guard(m_runLock);
    old = std::move(channel);
  }
  old.reset();
  std::unique_ptr<IPCChannel> started = StartChannel();
  {
    std::lock_guard<std::mutex> guard(m_runLock);
    channel = std::move(started);
    g_runState = RunState::Running;
  }
  LOG_LINE("System is up and running");
}

// A channel that could not start has logged why; the effect runs without the
// pipe (the frame loop finds no channel) and the next start tries again.
std::unique_ptr<IPCChannel> SMSTicker::StartChannel() {
  if (!m_platform.makePipeServer || m_platform.pictureMemory == nullptr) return nullptr;
  try {
    auto started = std::make_unique<IPCChannel>(m_platform.makePipeServer, *m_platform.pictureMemory);
    if (started->Running()) return started;
  } catch (const std::exception& error) {
    LogLine(__LINE__, error.what());
  }
  return nullptr;
}

HostResult VDJ_API SMSTicker::OnStopEffect() {
  return GuardSlot([&] { StopEffect(); });
}

void SMSTicker::StopEffect() {
  LOG_LINE("System called to stop...");
  // The graph is stopped outside the run lock: DrawFrame reads only the
  // capture's state.
  cameraFrame.StopForEffect();  // remembers the capture's state, then stops it
  std::unique_ptr<IPCChannel> old;
  {
    std::lock_guard<std::mutex> guard(m_runLock);
    old = std::move(channel);
    g_runState = RunState::Stopped;
  }
  old.reset();  // stops the pipe thread and waits for it
  LOG_LINE("System is stopped");
}

HostResult VDJ_API SMSTicker::DrawFrame(HostTexture* texture, HostVertex* vertices) {
  if (g_runState == RunState::Stopped) return kHostOk;
  return GuardSlot([&] {
    std::lock_guard<std::mutex> guard(m_runLock);
    if (g_runState == RunState::Stopped) return;  // a stop came while we waited
    RenderFrame(texture, vertices);
  });
}

void SMSTicker::RenderFrame(HostTexture* texture, HostVertex* vertices) {
  if (!g_pDevice) return;  // no device between OnDXClose and OnDXInit
  g_pDevice->SetHostTexture(0, texture);
  g_pDevice->DrawVideoQuad(vertices);
  if (!m_deviceObjectsReady) return;  // a failed OnDXInit: the video alone

  gfx::TransformGuard savedTransforms(*g_pDevice);
  g_pDevice->SetTransform(gfx::TransformKind::View, viewMatrix);
  g_pDevice->SetTransform(gfx::TransformKind::Projection, projectionMatrix);

  // Before the first start there is neither a channel nor a clock: skip the
  // message and time steps.
  if (!g_frameClock) return;
  // The Text properties page's Send and Clear, on this thread: the ticker
  // measures texts with the device.
  m_tickerRequests.Take(ticker);
  MessageStep();
  const float elapsed = g_frameClock->ElapsedSeconds();
  // The ticker's render-target pass first: it reads nothing of the output,
  // and under Wine a target switch waits for everything drawn before it.
  // Its box goes onto the output after the layers, with no switch there.
  bool tickerOk = TickerHalf([&] { ticker.PrepareTicker(elapsed); });
  // Back to front: movie, the two swappable layers, then the ticker on top.
  movieFrame.Render(elapsed);
  const belumira::LayerPair order = belumira::DrawOrder(InvZOrder.load(), BackLayerSlot, FrontLayerSlot);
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

// At most one record a frame: TextQueue, then ControlQueue, then PictureQueue.
// Each Peek looks only while `record` is still null, so a queue that
// delivered holds back the later ones; a text the ticker refuses is offered
// again next frame and holds back nothing, or one text that waits for room
// would hold back every window request and picture behind it for minutes.
void SMSTicker::MessageStep() {
  if (!channel) return;  // the channel could not start: no messages
  QueuedMessage* record = nullptr;
  if (channel->Peek(TextQueue, record)) {
    if (HandleText(record)) return;
    record = nullptr;
  }
  if (channel->Peek(ControlQueue, record)) {
    HandleControl(record);
    return;
  }
  imageFrame.ShowQueuedPicture(*channel, record);
}

bool SMSTicker::HandleText(QueuedMessage* record) {
  // Peek takes priority records out of the queue; others stay at the front.
  const bool takenOut = record->priority != 0;
  const auto* text = static_cast<const char16_t*>(record->payload);
  switch (record->kind) {
    case kKindShowText:
      if (text == nullptr) {
        LOG_LINE("Text record without text dropped");
      } else if (!ticker.AddMessage(text)) {
        if (takenOut) channel->Push(TextQueue, record);  // offered again next frame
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
      LOG_LINE_HEX("Unknown text record dropped", record->kind);
      break;
  }
  if (takenOut) {
    channel->Release(TextQueue, record);
  } else {
    channel->PopFront(TextQueue);
  }
  return true;
}

// An error while the ticker renders stays here: the ticker has put the host's
// render target back and the transforms come back with the frame's guard.
// The same error every frame (a missing box picture is retried each frame)
// is logged once, until a frame succeeds again.
template <typename Half>
bool SMSTicker::TickerHalf(Half&& half) {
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

void SMSTicker::HandleControl(QueuedMessage* record) {
  // A priority record was taken out by Peek and is ours; any other is still
  // the queue's front.
  const bool takenOut = record->priority != 0;
  if (record->kind == kKindAttach) {
    std::uint32_t window = 0;
    if (record->payload != nullptr) std::memcpy(&window, record->payload, sizeof window);
    // A value that names no window is refused (and logged); the record goes all the same.
    movieFrame.AttachWindow(window);
  } else if (record->kind == kKindDetach) {
    movieFrame.DetachWindow();
  }
  if (takenOut) {
    channel->Release(ControlQueue, record);
  } else {
    channel->PopFront(ControlQueue);
  }
}

}  // namespace belumira
