#include "capture/capture_device_set.h"

#include <utility>

#include "base/log.h"
#include "capture/camera_capture.h"
#include "capture/flip.h"

namespace belumira {

CaptureDeviceSet::CaptureDeviceSet(EnumerationMaker makeEnumeration, GraphMaker makeGraph)
    : m_makeEnumeration(std::move(makeEnumeration)), m_makeGraph(std::move(makeGraph)) {}

CaptureDeviceSet::~CaptureDeviceSet() {
  MutexLock guard(m_lock);
  m_list.Destroy();
}

void CaptureDeviceSet::BuildOnce() {
  if (m_built) return;
  if (!m_makeEnumeration) {
    m_built = true;  // a platform without devices
    return;
  }
  std::unique_ptr<CaptureEnumeration> enumeration = m_makeEnumeration();
  if (enumeration && m_list.Build(*enumeration) != CaptureDeviceList::Built::kFailed) {
    m_built = true;  // never rebuilt, found devices or not
    return;
  }
  if (!m_failureLogged) {
    m_failureLogged = true;
    LOG_LINE("Capture devices could not be listed, tried again at the next need");
  }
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
  return m_list.Entry(position);
}

std::unique_ptr<CaptureSource> CaptureDeviceSet::Open(std::int32_t position, bool flipX, bool flipY,
                                                      const CaptureCallbacks& callbacks) {
  MutexLock guard(m_lock);
  BuildOnce();
  if (position < 0 || position >= m_list.Count() || !m_makeGraph) return nullptr;
  const std::shared_ptr<CaptureDevice>& device = m_list.Shared(position);
  if (device->inUse) return nullptr;
  auto capture = std::make_unique<CameraCapture>(device, m_makeGraph, callbacks, position, FlipFromFlags(flipX, flipY));
  if (!capture->HandOff()) return nullptr;  // no graph could be made
  return capture;
}

std::shared_ptr<CaptureDeviceSet> AcquireCaptureDevices(const CaptureDeviceSet::EnumerationMaker& makeEnumeration,
                                                        const CaptureDeviceSet::GraphMaker& makeGraph) {
  static Mutex lock;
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
