#pragma once
// The process's capture devices as the camera layer sees them: the device
// list, made at the first need on whichever host thread asks (never while
// the DLL is being loaded, when the loader lock is held and COM may not be
// initialised on that thread), and the factory of captures on its entries.
// One set serves every plug-in object of the process and goes with the last
// of them (AcquireCaptureDevices).
//
// Binding a device's filter waits for its driver: the list is built on a
// thread of its own, waited for at most kListWaitMs. A listing still running
// then is left to finish alone; the set has no devices until a later need
// finds it done and takes its list (none is started meanwhile).
//
// Threads: Count, Open and Names take m_lock; the list is built while it is
// held (at most the wait). The entries' in-use marks change under the camera
// layer's operations lock, which is never held while the list is built
// (CaptureFrame). A listing left running owns its Listing alone until done.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/thread_annotations.h"
#include "capture/capture_device_list.h"
#include "capture/capture_enumeration.h"
#include "capture/capture_graph.h"
#include "layers/capture_source.h"

namespace belumira {

class CaptureDeviceSet final : public CaptureDevices {
 public:
  using EnumerationMaker = std::function<std::unique_ptr<CaptureEnumeration>()>;
  using GraphMaker = std::function<std::unique_ptr<CaptureGraph>(CaptureDevice& device)>;
  static constexpr int kListWaitMs = 5000;

  CaptureDeviceSet(EnumerationMaker makeEnumeration, GraphMaker makeGraph);
  ~CaptureDeviceSet() override;

  std::int32_t Count() override;
  std::unique_ptr<CaptureSource> Open(std::int32_t position, bool flipX, bool flipY,
                                      const CaptureCallbacks& callbacks) override;
  // The name records in list order (the Camera page's device box).
  std::vector<CaptureDeviceName> Names();
  std::vector<std::u16string> DeviceNames() override;
  bool InUse(std::int32_t position);
  // The entry at a position below Count() (for the backend's tests).
  CaptureDevice& Entry(std::int32_t position);
  // Tests shorten the listing's wait.
  void SetListWait(std::chrono::milliseconds wait);

 private:
  struct Listing;
  // Builds the list unless an earlier need reached the system's enumerator;
  // one that could not (no COM on that thread, say) is tried again at the
  // next need, and logged once.
  void BuildOnce() TS_REQUIRES(m_lock);
  // Takes a finished listing's list, or logs its failure (once).
  void Adopt(Listing& listing) TS_REQUIRES(m_lock);

  Mutex m_lock;
  EnumerationMaker m_makeEnumeration;
  GraphMaker m_makeGraph;
  bool m_built TS_GUARDED_BY(m_lock) = false;
  bool m_failureLogged TS_GUARDED_BY(m_lock) = false;
  CaptureDeviceList m_list TS_GUARDED_BY(m_lock);
  std::shared_ptr<Listing> m_lateListing TS_GUARDED_BY(m_lock);  // left running past its wait
  std::chrono::milliseconds m_listWait TS_GUARDED_BY(m_lock){kListWaitMs};
};

// The one set of this process, made when no plug-in object holds one.
std::shared_ptr<CaptureDeviceSet> AcquireCaptureDevices(const CaptureDeviceSet::EnumerationMaker& makeEnumeration,
                                                        const CaptureDeviceSet::GraphMaker& makeGraph);

}  // namespace belumira
