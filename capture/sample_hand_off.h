#pragma once
// What the grabber callback does with each sample, apart from COM: at the
// first sample after a build, the format goes to the camera layer; at every
// later one, the sample is copied into the picture (mirrored as set) and the
// picture's rows go to the camera layer.
//
// Threads: OnFirstSample and OnSample run on DirectShow's streaming thread.
// Reset and DestroyPicture run on the capture operations' thread, only while
// no sample can arrive (the callback detached, the graph stopped). The flip
// is read once per sample; it may change between samples.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/capture_picture.h"
#include "capture/capture_result.h"
#include "capture/sample_rows.h"
#include "layers/capture_source.h"

namespace belumira {

class SampleHandOff {
 public:
  using PictureMaker = std::function<std::unique_ptr<CapturePicture>(std::int32_t width, std::int32_t height)>;

  // `userData` goes back to both callbacks (the device's position).
  SampleHandOff(CaptureCallbacks callbacks, std::int32_t userData, const std::atomic<std::int32_t>& flip,
                PictureMaker makePicture);

  bool First() const { return m_first; }
  // The first sample's format, as read from the connected media type, and
  // the sample's length. A refused format keeps `First` set (logged once).
  CaptureResult OnFirstSample(FormatCheck check, const CaptureFormat& format, std::uint32_t bufferLength);
  // A later sample: dropped when shorter than stride x height.
  CaptureResult OnSample(const std::uint8_t* buffer, std::size_t length);

  // A new graph: the next sample is a first one again.
  void Reset();
  void DestroyPicture() { m_picture.reset(); }
  bool HasPicture() const { return m_picture != nullptr; }
  const CaptureFormat& Format() const { return m_format; }
  // Which copy loop the samples take (tests and benchmarks pin one).
  void SetRowLoop(RowLoop loop) { m_loop = loop; }

 private:
  CaptureCallbacks m_callbacks;
  std::int32_t m_userData;
  const std::atomic<std::int32_t>& m_flip;
  PictureMaker m_makePicture;
  CaptureFormat m_format;
  std::size_t m_stride = 0;
  std::unique_ptr<CapturePicture> m_picture;
  bool m_first = true;
  bool m_loggedRefusal = false;
  bool m_loggedShort = false;
  RowLoop m_loop = RowLoop::Auto;
};

}  // namespace belumira
