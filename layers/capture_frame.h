#pragma once
// The camera layer. The capture graph hands it a picture format and then the
// pixel rows of every sample, on DirectShow's streaming thread; the frame
// keeps the newest picture in plain memory and the drawing thread puts it
// into the texture. The host's device is not assumed to be thread-safe, so
// the streaming thread never calls it.
//
// The capture operations (SelectDevice, Start, Pause, Stop, the flips, the
// effect's stop and restart) come from the settings window's thread and from
// the host's start and stop slots: they are serialised by m_captureOpsLock,
// which alone replaces m_pCapture. The drawing thread reads only the
// capture's state.
//
// Locks, in this order (written as TS_ACQUIRED_BEFORE below): m_captureOpsLock
// (operations only; held while a graph is built or torn down, never while
// the device list is made), then m_captureObjectLock (only to swap or read
// the capture pointer) and the leaf m_devicesLock. Apart from those:
// m_sampleLock (streaming side only, the whole of one sample), then
// m_captureLock (both sides, only to hand a buffer over). The streaming side
// never takes an operations lock, so a teardown that waits for the streaming
// thread cannot deadlock. None of them is held across a device call or while
// Frame::m_lock is taken.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/thread_annotations.h"
#include "layers/capture_rows.h"
#include "layers/capture_source.h"
#include "layers/frame.h"

namespace belumira {

class CaptureFrame : public Frame {
 public:
  explicit CaptureFrame(CaptureCallbacks callbacks = {});
  ~CaptureFrame() override;

  void Render(float seconds) override;
  // No capture running or paused: Render draws nothing then.
  bool Idle() override;
  void Reload() override;
  // The base's, and the texture again at the next frame when a format is
  // known: a device rebuild does not rebuild the capture graph, so no new
  // format would come to bring the picture back.
  void CreateDeviceObjects(gfx::GraphicsDevice& device) override;
  void ReleaseDeviceObjects() override;

  // The devices to open captures on (the capture subsystem's list); kept
  // until the frame is destroyed, after its capture.
  void SetCaptureDevices(std::shared_ptr<CaptureDevices> devices);

  // Capture operations (settings window's thread, host's start/stop slots).
  // False when the position is out of range or its device is in use; in the
  // latter case the layer is left without a capture.
  bool SelectDevice(std::int32_t position);
  // Number of capture devices (0 without a device list).
  std::int32_t DeviceCount();
  // The devices' names in list order (none without a device list).
  std::vector<std::u16string> DeviceNames();
  // Start and Pause need the host's device (between CreateDeviceObjects and
  // ReleaseDeviceObjects); Stop works without it, so a graph never outlives
  // the effect that ran it.
  void Start();
  void Pause();
  void Stop();
  void ToggleFlipX();
  void ToggleFlipY();
  // The effect's stop remembers the capture's state and stops it; its
  // restart selects the device again and resumes as remembered.
  void StopForEffect();
  void ResumeAfterRestart();
  // A capture object exists (a device was selected and opened).
  bool HasCapture();
  // The capture's state, 3 when there is none (any thread).
  std::int32_t CaptureState();
  std::int32_t CaptureFlip();
  // Whole samples taken since the layer was made (any thread).
  std::uint32_t SamplesTaken() const { return m_samplesTaken.load(); }

  // Format callback: the first sample after each graph build. Copies the
  // header (height made positive) and asks for the texture to be made anew.
  void OnFormat(std::int32_t userData, std::uint32_t bufferLength, const CaptureFormat* header);
  // Sample callback: `bytes` readable bytes of rows at the format's stride,
  // top row first. A sample shorter than its format is dropped.
  void OnSample(std::int32_t userData, const std::uint8_t* rows, std::size_t bytes);
  // The plain functions that lead the capture graph to OnFormat and OnSample
  // of this frame, for whoever builds the graph.
  const CaptureCallbacks& Callbacks() const { return m_callbacks; }

  // Installs (or, with null, removes) the capture graph; the old one is
  // destroyed after it is out of reach of Render.
  void SetCapture(std::unique_ptr<CaptureSource> capture);
  // The last format received (a copy taken under the lock).
  CaptureFormat Format();

  // Settings, written on the settings thread and read here every frame.
  std::atomic<std::int32_t> FlipX{0};
  std::atomic<std::int32_t> FlipY{0};
  // Position of the selected device in the device list; -1 = none.
  std::atomic<std::int32_t> DeviceIndex{-1};
  // Capture state remembered while the host has stopped the effect (3 = closed).
  std::atomic<std::int32_t> m_savedState{3};

 private:
  struct Picture {
    CaptureFormat format;
    std::vector<std::uint8_t> rows;
  };

  bool CaptureRuns();
  void Upload(const Picture& picture);
  bool SelectDeviceLocked(std::int32_t position) TS_REQUIRES(m_captureOpsLock);
  void StartLocked() TS_REQUIRES(m_captureOpsLock);
  void PauseLocked() TS_REQUIRES(m_captureOpsLock);
  bool ControlsAllowed(bool needsDevice) const TS_REQUIRES(m_captureOpsLock);
  std::shared_ptr<CaptureDevices> Devices() TS_EXCLUDES(m_devicesLock);
  // Makes the device list if no need has yet: outside the operations lock.
  void ListDevices() TS_EXCLUDES(m_captureOpsLock);

  const CaptureCallbacks m_callbacks;

  Mutex m_captureOpsLock TS_ACQUIRED_BEFORE(m_captureObjectLock, m_devicesLock);
  std::atomic<bool> m_deviceSet{false};  // CreateDeviceObjects .. ReleaseDeviceObjects

  // Set at construction, let go of at destruction (after the capture).
  Mutex m_devicesLock;
  std::shared_ptr<CaptureDevices> m_devices TS_GUARDED_BY(m_devicesLock);

  Mutex m_captureObjectLock;
  // Replaced under both locks: read under either.
  std::unique_ptr<CaptureSource> m_pCapture;

  Mutex m_captureLock;
  CaptureFormat m_format TS_GUARDED_BY(m_captureLock);
  bool m_formatValid TS_GUARDED_BY(m_captureLock) = false;
  bool m_formatChanged TS_GUARDED_BY(m_captureLock) = false;
  std::uint32_t m_formatSerial TS_GUARDED_BY(m_captureLock) = 0;
  Picture m_ready TS_GUARDED_BY(m_captureLock);  // newest whole picture
  bool m_readyFresh TS_GUARDED_BY(m_captureLock) = false;

  Mutex m_sampleLock TS_ACQUIRED_BEFORE(m_captureLock);
  Picture m_filling TS_GUARDED_BY(m_sampleLock);  // being copied in
  std::uint32_t m_loggedSerial TS_GUARDED_BY(m_sampleLock) = 0;
  std::atomic<std::uint32_t> m_samplesTaken{0};  // streaming thread writes

  // Drawing thread only.
  Picture m_shown;                // the picture in the texture
  CaptureFormat m_textureFormat;  // the format the texture is made for
};

}  // namespace belumira
