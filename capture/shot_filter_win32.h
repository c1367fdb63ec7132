#pragma once
// The capture graph's sample grabber and the callback it calls for every
// sample. The callback's work is the hand-off's (capture/sample_hand_off.h);
// this is its COM side.
//
// Threads: the ShotFilter is made and destroyed by the capture operations;
// BufferCB runs on DirectShow's streaming thread. References are counted
// with interlocked operations, since the grabber takes and drops them on its
// own threads.
#include <windows.h>
#include <qedit.h>
#include <strmif.h>

#include "base/com_ptr.h"
#include "capture/filter_win32.h"
#include "capture/sample_hand_off.h"

namespace belumira {

class SampleGrabberCallback final : public ISampleGrabberCB {
 public:
  // Takes its own reference on `grabber`; starts with one reference.
  SampleGrabberCallback(ISampleGrabber* grabber, SampleHandOff* owner);

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP SampleCB(double sampleTime, IMediaSample* sample) override;
  STDMETHODIMP BufferCB(double sampleTime, BYTE* buffer, long length) override;

 private:
  ~SampleGrabberCallback() = default;

  ComPtr<ISampleGrabber> m_grabber;
  volatile LONG m_references = 1;
  SampleHandOff* m_owner;
};

class ShotFilter final : public Filter {
 public:
  // Raises the Filter texts and "Error querying ISampleGrabber interface",
  // "Error ISampleGrabber SetMediaType", "Error ISampleGrabber SetOneShot",
  // "Error ISampleGrabber SetBufferSamples".
  explicit ShotFilter(SampleHandOff& owner);
  ~ShotFilter() override;

  // The grabber calls nobody from now on. Raises "Error querying
  // ISampleGrabber interface".
  void DetachCallback();

 private:
  ComPtr<SampleGrabberCallback> m_callback;
};

}  // namespace belumira
