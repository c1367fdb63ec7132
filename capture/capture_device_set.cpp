/*
 * Answers questions about the camera devices from one list that is made on a separate thread and
 * then taken over whole. The calls that read devices lock, run BuildOnce and then read m_list;
 * when the listing misses its wait they see an empty list, and the unfinished Listing is parked
 * until a later call finds it done. Open turns an entry into a CameraCapture that shares it, and
 * AcquireCaptureDevices hands the living set to whoever asks.
 */
#include "capture/capture_device_set.h"

#include <atomic>
#include <utility>

#include "base/log.h"
#include "capture/camera_capture.h"
#include "capture/deadline_call.h"
#include "capture/flip.h"

namespace belumira {

// Held by shared_ptr from both the set and the listing's thread, so a thread that outlives the
// wait, or even the set, still writes to live memory.
struct CaptureDeviceSet::Listing {
  // Written by the listing's thread, read by the set once `done`.
  std::unique_ptr<CaptureEnumeration> enumeration;
  CaptureDeviceList list;
  CaptureDeviceList::Built built = CaptureDeviceList::Built::kFailed;
  std::atomic<bool> done{false};
};

CaptureDeviceSet::CaptureDeviceSet(EnumerationMaker makeEnumeration, GraphMaker makeGraph)
    : m_makeEnumeration(std::move(makeEnumeration)), m_makeGraph(std::move(makeGraph)) {}

CaptureDeviceSet::~CaptureDeviceSet() {
  MutexLock guard(m_lock);
  m_list.Destroy();
}

void CaptureDeviceSet::BuildOnce() {
  if (m_built) return;
  if (m_lateListing) {
    if (!m_lateListing->done) return;  // still binding: no devices meanwhile
    // Moved out, so a late listing that failed leaves m_lateListing empty and the next need starts
    // a fresh one.
    const std::shared_ptr<Listing> listing = std::move(m_lateListing);
    Adopt(*listing);
    return;
  }
  if (!m_makeEnumeration) {
    m_built = true;  // a platform without devices
    return;
  }
  auto listing = std::make_shared<Listing>();
  listing->enumeration = m_makeEnumeration();
  // built still holds its initial kFailed here, so Adopt treats a missing enumeration as a failed
  // listing.
  if (!listing->enumeration) {
    Adopt(*listing);
    return;
  }
  CaptureEnumeration& enumeration = *listing->enumeration;
  const bool inTime = CallWithin(
                          [listing] {
                            listing->built = listing->list.Build(*listing->enumeration);
                            // Set last: a reader that sees it true also sees the finished list and
                            // built.
                            listing->done = true;
                            // The value is not used; has_value() alone tells whether the call
                            // ended in time.
                            return 0;
                          },
                          {}, std::chrono::steady_clock::now() + m_listWait, [&enumeration] { enumeration.PinCode(); },
                          enumeration.CallScope())
                          .has_value();
  if (inTime) {
    Adopt(*listing);
    return;
  }
  LOG_LINE_HEX("Capture devices not listed in time: left to finish alone, ms", m_listWait.count());
  m_lateListing = listing;
}

void CaptureDeviceSet::Adopt(Listing& listing) {
  if (listing.enumeration && listing.built != CaptureDeviceList::Built::kFailed) {
    m_list = std::move(listing.list);
    m_built = true;  // never rebuilt, found devices or not
    return;
  }
  if (!m_failureLogged) {
    m_failureLogged = true;
    LOG_LINE("Capture devices could not be listed, tried again at the next need");
  }
}

void CaptureDeviceSet::SetListWait(std::chrono::milliseconds wait) {
  MutexLock guard(m_lock);
  m_listWait = wait;
}

std::int32_t CaptureDeviceSet::Count() {
  MutexLock guard(m_lock);
  BuildOnce();
  return m_list.Count();
}

std::vector<CaptureDeviceName> CaptureDeviceSet::Names() {
  MutexLock guard(m_lock);
  BuildOnce();
  std::vector<CaptureDeviceName> names;
  for (std::int32_t i = 0; i < m_list.Count(); ++i) names.push_back(m_list.Name(i));
  return names;
}

std::vector<std::u16string> CaptureDeviceSet::DeviceNames() {
  std::vector<std::u16string> names;
  for (const CaptureDeviceName& record : Names()) names.push_back(record.name);
  return names;
}

bool CaptureDeviceSet::InUse(std::int32_t position) {
  MutexLock guard(m_lock);
  BuildOnce();
  return position >= 0 && position < m_list.Count() && m_list.Entry(position).inUse;
}

CaptureDevice& CaptureDeviceSet::Entry(std::int32_t position) {
  MutexLock guard(m_lock);
  BuildOnce();
  // A position outside the list throws std::out_of_range from vector::at, where InUse answers
  // false.
  return m_list.Entry(position);
}

std::unique_ptr<CaptureSource> CaptureDeviceSet::Open(std::int32_t position, bool flipX, bool flipY,
                                                      const CaptureCallbacks& callbacks) {
  MutexLock guard(m_lock);
  BuildOnce();
  if (position < 0 || position >= m_list.Count() || !m_makeGraph) return nullptr;
  const std::shared_ptr<CaptureDevice>& device = m_list.Shared(position);
  // The mark is set by the capture's build, not by opening it.
  if (device->inUse) return nullptr;
  auto capture = std::make_unique<CameraCapture>(device, m_makeGraph, callbacks, position, FlipFromFlags(flipX, flipY));
  if (!capture->HandOff()) return nullptr;  // no graph could be made
  return capture;
}

std::shared_ptr<CaptureDeviceSet> AcquireCaptureDevices(const CaptureDeviceSet::EnumerationMaker& makeEnumeration,
                                                        const CaptureDeviceSet::GraphMaker& makeGraph) {
  static Mutex lock;
  // Weak, so this static does not keep the set alive: once the last holder lets go, lock() gives
  // null and a new set is made. Makers passed while a set lives are ignored.
  static std::weak_ptr<CaptureDeviceSet> current;
  MutexLock guard(lock);
  std::shared_ptr<CaptureDeviceSet> set = current.lock();
  if (!set) {
    set = std::make_shared<CaptureDeviceSet>(makeEnumeration, makeGraph);
    current = set;
  }
  return set;
}

}  // namespace belumira
