#pragma once
// The platform's side of building the device list, one call per step, so the
// list's algorithm reads the same over DirectShow and over a test's fake.
// Every step works on the current moniker; each call releases what the
// previous moniker's steps held. The steps run on one thread, one after
// another (the device set's listing thread).
#include <memory>
#include <string>

#include "capture/capture_device.h"
#include "capture/deadline_call.h"

namespace belumira {

class CaptureEnumeration {
 public:
  virtual ~CaptureEnumeration() = default;
  // The system device enumerator and a class enumerator of the video input
  // category: kFailed when either cannot be had (COM not initialised on this
  // thread, for one), kEmpty when the category has no device.
  enum class Opened { kDevices, kEmpty, kFailed };
  virtual Opened Open() = 0;
  // The next moniker; false when none is left.
  virtual bool NextMoniker() = 0;
  // The current moniker's filter.
  virtual bool BindFilter() = 0;
  // The current moniker's property bag and its "FriendlyName".
  virtual bool ReadFriendlyName(std::u16string& name) = 0;
  // The device entry from the bound filter and the moniker. Throws
  // PluginError ("Filter::InitFilter", "IPin::QueryPinInfo") when the
  // filter's information or pins cannot be read.
  virtual std::unique_ptr<CaptureDevice> MakeDevice() = 0;
  // Releases the class and system enumerators (and any current moniker).
  virtual void Close() = 0;
  // What a thread of ours needs around the calls above (COM on Windows).
  virtual ThreadScope CallScope() const = 0;
  // Keeps our code loaded, for a listing left to finish on its own thread.
  virtual void PinCode() = 0;
};

}  // namespace belumira
