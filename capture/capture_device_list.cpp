/*
 * Walks the monikers once and fills two parallel vectors, entries and name records, which grow and
 * are cleared together so that one position serves both. A moniker that fails a step is skipped
 * before either vector is touched.
 */
#include "capture/capture_device_list.h"

#include <utility>

#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

CaptureDeviceList::Built CaptureDeviceList::Build(CaptureEnumeration& enumeration) {
  const CaptureEnumeration::Opened opened = enumeration.Open();
  if (opened != CaptureEnumeration::Opened::kDevices) {
    enumeration.Close();
    return opened == CaptureEnumeration::Opened::kFailed ? Built::kFailed : Built::kNone;
  }
  Destroy();
  while (enumeration.NextMoniker()) {
    if (!enumeration.BindFilter()) continue;
    std::u16string name;
    if (!enumeration.ReadFriendlyName(name)) continue;
    std::unique_ptr<CaptureDevice> device;
    try {
      device = enumeration.MakeDevice();
    } catch (const PluginError& error) {
      // A device whose pins cannot be read is left out like one without a
      // name; the rest of the list still counts.
      LogLine(__LINE__, error.what());
      continue;
    }
    if (!device) continue;
    if (name.size() > CaptureDeviceName::kMaxName) name.resize(CaptureDeviceName::kMaxName);
    CaptureDeviceName record;
    record.name = std::move(name);
    // Count() is read before the entry is pushed, so it is the position about to be filled: with
    // the second of three monikers skipped, the third gets index 1.
    record.index = Count();
    m_entries.push_back(std::move(device));
    m_names.push_back(std::move(record));
  }
  enumeration.Close();
  // A category whose devices were all skipped ends as kNone too.
  return Count() > 0 ? Built::kFound : Built::kNone;
}

void CaptureDeviceList::Destroy() {
  m_entries.clear();
  m_names.clear();
}

}  // namespace belumira
