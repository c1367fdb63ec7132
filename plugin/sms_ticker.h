#pragma once
// The plug-in object the host talks to. It owns the ticker and the three layer
// frames for its whole life, the channel while the effect runs, and the
// settings dialog from one settings-window request to the next.
#include <memory>
#include <string>

#include "base/thread_annotations.h"
#include "base/vdj_plugin_interface.h"
#include "dialog/settings_dialog.h"
#include "dialog/ticker_requests.h"
#include "graphics/graphics_device.h"
#include "layers/capture_frame.h"
#include "layers/dc_frame.h"
#include "layers/image_frame.h"
#include "plugin/camera_callbacks.h"
#include "plugin/camera_frame_operations.h"
#include "plugin/frame_loop.h"
#include "plugin/plugin_platform.h"
#include "settings/template_store.h"
#include "ticker/ticker.h"

namespace belumira {

class IPCChannel;

class SMSTicker final : public IVdjPluginVideoFx {
 public:
  explicit SMSTicker(PluginPlatform platform);
  SMSTicker(const SMSTicker&) = delete;
  SMSTicker& operator=(const SMSTicker&) = delete;

  HostResult VDJ_API OnHostLoad() override;
  HostResult VDJ_API DescribePlugin(PluginInfo* info) override;
  HostResult VDJ_API DeletingDestructor(std::uint32_t deallocate) override;
  HostResult VDJ_API OnHostParameter(std::int32_t id) override;
  HostResult VDJ_API ProvideSettingsWindow(HostWindow* window) override;

  HostResult VDJ_API OnDXInit() override;
  HostResult VDJ_API OnDXClose() override;
  HostResult VDJ_API OnStartEffect() override;
  HostResult VDJ_API OnStopEffect() override;
  HostResult VDJ_API DrawFrame(HostTexture* texture, HostVertex* vertices) override;

  // For tests and the frame loop's later stages.
  gfx::Matrix4 ViewMatrix() const TS_EXCLUDES(m_runLock);
  gfx::Matrix4 ProjectionMatrix() const TS_EXCLUDES(m_runLock);
  IPCChannel* Channel() const TS_EXCLUDES(m_runLock);
  Ticker& TickerObject() { return ticker; }
  DCFrame& MovieFrame() { return movieFrame; }
  belumira::SettingsDialog* SettingsDialogObject() const TS_EXCLUDES(m_dialogLock);
  belumira::TickerRequests& TickerRequestList() { return m_tickerRequests; }
  ImageFrame& ImageFrameObject() { return imageFrame; }
  CaptureFrame& CameraFrameObject() { return cameraFrame; }
  // The template store the Template page calls; its last loaded template is
  // applied again at every OnDXInit until the next settings window.
  belumira::TemplateStore& Templates() { return m_templates; }

 private:
  ~SMSTicker();  // only through slot 3

  void InitDevice() TS_REQUIRES(m_runLock);
  void CloseDevice() TS_REQUIRES(m_runLock);
  void StartEffect() TS_EXCLUDES(m_runLock);
  void StopEffect() TS_EXCLUDES(m_runLock);
  std::unique_ptr<IPCChannel> StartChannel();
  // Stops the pipe threads, waiting at most IPCChannel::kStopWaitMs; one
  // still in a read or decode then finishes alone, our code pinned.
  void CloseChannel(std::unique_ptr<IPCChannel> old);
  // The settings window: rebuilt at every request, destroyed with us.
  void RebuildSettingsDialog(HostWindow* window) TS_EXCLUDES(m_dialogLock);
  void DestroySettingsDialog(std::unique_ptr<belumira::SettingsDialog> dialog);
  void SetDialogLoopLast(bool enabled) TS_EXCLUDES(m_dialogLock);
  // Keeps the DLL loaded for a dialog let go of: it deletes itself later.
  void PinCode();

  PluginPlatform m_platform;

  // Declaration order is construction order; destruction runs in reverse.
  std::unique_ptr<IPCChannel> channel TS_GUARDED_BY(m_runLock);  // while the effect runs
  gfx::Matrix4 viewMatrix TS_GUARDED_BY(m_runLock) = gfx::Matrix4::Identity();
  gfx::Matrix4 projectionMatrix TS_GUARDED_BY(m_runLock) = gfx::Matrix4::Identity();
  Ticker ticker;
  ImageFrame imageFrame{m_platform.layers};
  CaptureFrame cameraFrame{CaptureCallbacks{&CameraFormatCallback, &CameraSampleCallback}};
  DCFrame movieFrame;
  CameraFrameOperations m_cameraOperations{cameraFrame};
  // The template store the Template page calls; outlives the dialog.
  belumira::TemplateStore m_templates;
  // Test messages and clears from the Text properties page, for DrawFrame;
  // dropped until the first start, as no frame takes them before.
  belumira::TickerRequests m_tickerRequests{belumira::TickerRequests::Gate::kClosed};
  // DrawFrame's steps, over the parts above.
  FrameLoop m_frameLoop{
      FrameLoop::Parts{ticker, imageFrame, movieFrame, m_tickerRequests, viewMatrix, projectionMatrix}};
  // From one settings-window request to the next; its window lives on the
  // thread that asked (the host's UI thread), apart from the drawing thread.
  // The UI thread replaces it while the first start (any thread) and the
  // release reach it: the pointer is swapped under m_dialogLock, and a
  // dialog is destroyed only once taken out, outside the lock (a destroy
  // waits for the UI thread). Under the lock only calls that post.
  mutable belumira::Mutex m_dialogLock;
  std::unique_ptr<belumira::SettingsDialog> settingsDialog TS_GUARDED_BY(m_dialogLock);

  // Held by DrawFrame for the whole frame, and by start, stop and the device
  // slots while they change the channel, the clock or the device: the host
  // may call them on its UI thread while its drawing thread is in a frame.
  // Who writes what under it: start and stop (any host thread) the channel
  // and the run state; OnDXInit and OnDXClose (the drawing thread, or the
  // host's) the device, the matrices and m_deviceObjectsReady; DrawFrame
  // only reads them. Taken before any lock of the layers, the ticker or the
  // queues (theirs are not visible here); never held while the channel's
  // threads are waited for (a stop waits for that outside it, so a frame
  // waits at most for the swap), nor while the dialog is reached.
  mutable belumira::Mutex m_runLock;
  // OnDXInit made every device object.
  bool m_deviceObjectsReady TS_GUARDED_BY(m_runLock) = false;
};

}  // namespace belumira
