#pragma once
// The list of video capture devices: one entry and one name record per
// device, in the system's order, positions contiguous (a device left out
// takes no position). Built at the first need that reaches the system's
// enumerator, never rebuilt after.
//
// Threads: built and destroyed by its owner (CaptureDeviceSet) under its
// lock; in between read from the settings and host threads. Only the
// entries' in-use marks change (see CaptureDevice).
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_device.h"
#include "capture/capture_enumeration.h"

namespace belumira {

class CaptureDeviceList {
 public:
  // Fills the list from the enumeration. When the enumerator or the category
  // cannot be had (kFailed) or the category is empty the list stays as it was.
  enum class Built { kFound, kNone, kFailed };
  Built Build(CaptureEnumeration& enumeration);
  std::int32_t Count() const { return static_cast<std::int32_t>(m_entries.size()); }
  // Callers check 0 <= position < Count() first.
  CaptureDevice& Entry(std::int32_t position) { return *m_entries.at(static_cast<std::size_t>(position)); }
  // The entry, shared with a capture that may outlive the list.
  const std::shared_ptr<CaptureDevice>& Shared(std::int32_t position) {
    return m_entries.at(static_cast<std::size_t>(position));
  }
  const CaptureDeviceName& Name(std::int32_t position) const { return m_names.at(static_cast<std::size_t>(position)); }
  void Destroy();

 private:
  std::vector<std::shared_ptr<CaptureDevice>> m_entries;
  std::vector<CaptureDeviceName> m_names;
};

}  // namespace belumira
