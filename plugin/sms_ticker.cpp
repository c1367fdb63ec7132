#include "plugin/sms_ticker.h"

#include <chrono>
#include <exception>

#include "base/log.h"
#include "base/plugin_error.h"
#include "channel/ipc_channel.h"
#include "plugin/process_state.h"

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
      m_templates(
          m_platform.templateFiles, m_platform.makeDomDocument,
          belumira::TemplateTargets{&imageFrame, &ticker, &cameraFrame, &Process().InvZOrder, &m_cameraOperations}) {
  Process().CameraFrameGlobal = &cameraFrame;
  Process().BackLayerSlot = &cameraFrame;
  Process().FrontLayerSlot = &imageFrame;
  Process().InvZOrder = 0;
  if (m_platform.makeWindowCopy) movieFrame.SetWindowCopy(m_platform.makeWindowCopy, m_platform.layers.pinCode);
  if (m_platform.captureDevices) cameraFrame.SetCaptureDevices(m_platform.captureDevices());
}

SMSTicker::~SMSTicker() {
  ProcessState& process = Process();
  if (process.g_runState != RunState::NeverStarted) {
    // Only the flag here; the page's refresh is posted to its own thread.
    SetDialogLoopLast(true);
    CloseChannel(std::move(channel));
    process.g_frameClock.reset();
    process.g_tickSource.reset();
    process.g_runState = RunState::NeverStarted;
  }
  std::unique_ptr<belumira::SettingsDialog> dialog;
  {
    MutexLock guard(m_dialogLock);
    dialog = std::move(settingsDialog);
  }
  DestroySettingsDialog(std::move(dialog));
  // Also after a failed OnDXInit, which keeps the device for the video.
  process.g_pTextSprite.reset();
  process.g_pDevice.reset();
  // Before the log closes: a graph that does not stop in time, and a
  // callback caught inside the frame, are logged.
  cameraFrame.SetCapture(nullptr);
  ReleaseCameraFrameGlobal(&cameraFrame);
  LOG_LINE("Plugin closed");
  LogClose();
  if (process.BackLayerSlot == &cameraFrame || process.BackLayerSlot == &imageFrame) process.BackLayerSlot = nullptr;
  if (process.FrontLayerSlot == &cameraFrame || process.FrontLayerSlot == &imageFrame) process.FrontLayerSlot = nullptr;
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
  std::unique_ptr<belumira::SettingsDialog> made = m_platform.makeSettingsDialog(belumira::DialogObjects{
      ticker, imageFrame, cameraFrame, movieFrame, m_tickerRequests, m_templates, Process().InvZOrder});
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

gfx::Matrix4 SMSTicker::ViewMatrix() const {
  MutexLock guard(m_runLock);
  return viewMatrix;
}

gfx::Matrix4 SMSTicker::ProjectionMatrix() const {
  MutexLock guard(m_runLock);
  return projectionMatrix;
}

IPCChannel* SMSTicker::Channel() const {
  MutexLock guard(m_runLock);
  return channel.get();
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
    MutexLock guard(m_runLock);
    InitDevice();
  });
}

void SMSTicker::InitDevice() {
  ProcessState& process = Process();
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
      if (!done) Process().g_pTextSprite.reset();
    }
  } partial;

  process.g_pDevice = m_platform.wrapDevice ? m_platform.wrapDevice(D3DDevice) : nullptr;
  if (!process.g_pDevice) throw PluginError("D3DDevice->GetViewport");
  gfx::Viewport viewport;
  if (!process.g_pDevice->GetViewport(viewport)) throw PluginError("D3DDevice->GetViewport");
  projectionMatrix =
      gfx::Matrix4::OrthoLH(static_cast<float>(viewport.width), static_cast<float>(viewport.height), 1.0f, 10.0f);
  viewMatrix = gfx::Matrix4::Identity();

  process.g_pTextSprite = process.g_pDevice->CreateSprite();
  if (!process.g_pTextSprite) throw PluginError("D3DXCreateSprite(g_pTextSprite) failed");
  // Device objects, in this order: cameraFrame, imageFrame, ticker,
  // movieFrame, then the template reload.
  try {
    cameraFrame.CreateDeviceObjects(*process.g_pDevice);
    imageFrame.CreateDeviceObjects(*process.g_pDevice);
    ticker.CreateDeviceObjects(*process.g_pDevice, process.g_pTextSprite.get());
    movieFrame.CreateDeviceObjects(*process.g_pDevice);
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
    MutexLock guard(m_runLock);
    CloseDevice();
  });
}

void SMSTicker::CloseDevice() {
  ProcessState& process = Process();
  LOG_LINE("OnDXClose() primitive called!");
  m_deviceObjectsReady = false;
  ticker.ReleaseDeviceObjects();
  imageFrame.ReleaseDeviceObjects();
  cameraFrame.ReleaseDeviceObjects();
  movieFrame.ReleaseDeviceObjects();
  process.g_pTextSprite.reset();
  process.g_pDevice.reset();
}

HostResult VDJ_API SMSTicker::OnStartEffect() {
  return GuardSlot([&] { StartEffect(); });
}

void SMSTicker::StartEffect() {
  ProcessState& process = Process();
  LOG_LINE("Starting plugin");
  MutexLock clockGuard(m_runLock);
  if (process.g_runState == RunState::NeverStarted) {
    if (m_platform.makeTickSource) process.g_tickSource = m_platform.makeTickSource();
    if (!process.g_tickSource) throw PluginError("Timer creation failed");
    process.g_frameClock = std::make_unique<FrameClock>(*process.g_tickSource);
    LOG_LINE("Timer created");
    m_tickerRequests.Open();
    // The number of back messages is frozen once the effect has run. The
    // dialog lives on the UI thread: never reached with the lock held.
    clockGuard.Unlock();
    SetDialogLoopLast(false);
  } else {
    // The camera comes back as it was at the stop: running, or paused. Its
    // graph is built outside the lock DrawFrame takes.
    clockGuard.Unlock();
    cameraFrame.ResumeAfterRestart();
    clockGuard.Lock();
    if (process.g_frameClock) process.g_frameClock->Reset();
    LOG_LINE("System is restarted");
    clockGuard.Unlock();
  }
  // A start without a stop: the old channel goes first, so that one server
  // thread at a time owns the pipe.
  std::unique_ptr<IPCChannel> old;
  {
    MutexLock guard(m_runLock);
    old = std::move(channel);
  }
  CloseChannel(std::move(old));
  std::unique_ptr<IPCChannel> started = StartChannel();
  {
    MutexLock guard(m_runLock);
    channel = std::move(started);
    process.g_runState = RunState::Running;
  }
  LOG_LINE("System is up and running");
}

void SMSTicker::CloseChannel(std::unique_ptr<IPCChannel> old) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(IPCChannel::kStopWaitMs);
  IPCChannel::Close(std::move(old), deadline, m_platform.layers.pinCode);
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
    MutexLock guard(m_runLock);
    old = std::move(channel);
    Process().g_runState = RunState::Stopped;
  }
  CloseChannel(std::move(old));
  LOG_LINE("System is stopped");
}

HostResult VDJ_API SMSTicker::DrawFrame(HostTexture* texture, HostVertex* vertices) {
  if (Process().g_runState == RunState::Stopped) return kHostOk;
  return GuardSlot([&] {
    MutexLock guard(m_runLock);
    if (Process().g_runState == RunState::Stopped) return;  // a stop came while we waited
    m_frameLoop.RenderFrame(texture, vertices, channel.get(), m_deviceObjectsReady);
  });
}

}  // namespace belumira
