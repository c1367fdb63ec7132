#include "capture/sample_hand_off.h"

#include <utility>

#include "base/log.h"

namespace belumira {

SampleHandOff::SampleHandOff(CaptureCallbacks callbacks, std::int32_t userData, const std::atomic<std::int32_t>& flip,
                             PictureMaker makePicture)
    : m_callbacks(callbacks), m_userData(userData), m_flip(flip), m_makePicture(std::move(makePicture)) {}

void SampleHandOff::Reset() {
  m_picture.reset();
  m_first = true;
  m_loggedRefusal = false;
  m_loggedShort = false;
  m_format = CaptureFormat{};
  m_stride = 0;
}

CaptureResult SampleHandOff::OnFirstSample(FormatCheck check, const CaptureFormat& format, std::uint32_t bufferLength) {
  if (check != FormatCheck::Ok) {
    // The same connection brings the same format every sample: say it once.
    if (!m_loggedRefusal) LogLine(__LINE__, FormatCheckText(check));
    m_loggedRefusal = true;
    return kCaptureBadFormat;
  }
  std::unique_ptr<CapturePicture> picture = m_makePicture ? m_makePicture(format.width, format.height) : nullptr;
  if (!picture) return kCaptureOutOfMemory;  // the next sample tries again
  m_format = format;
  m_stride = CaptureRowStride(format);
  m_picture = std::move(picture);
  if (m_callbacks.format) m_callbacks.format(m_userData, bufferLength, &m_format);
  m_first = false;
  return kCaptureOk;
}

CaptureResult SampleHandOff::OnSample(const std::uint8_t* buffer, std::size_t length) {
  if (!m_callbacks.sample || !m_picture) return kCaptureOk;
  const std::size_t need = m_stride * static_cast<std::size_t>(m_format.height);
  if (buffer == nullptr || length < need) {
    // Reading the rows the sample does not have would run past its buffer.
    if (!m_loggedShort) LOG_LINE_HEX("Camera sample shorter than its format dropped, bytes", length);
    m_loggedShort = true;
    return kCaptureOk;
  }
  std::uint8_t* rows = nullptr;
  std::size_t stride = 0;
  if (!m_picture->Lock(rows, stride)) return kCaptureLockViolation;
  // The camera layer reads the rows at the DIB stride of the format.
  if (stride != m_stride || rows == nullptr) {
    m_picture->Unlock();
    return kCaptureLockViolation;
  }
  CopySampleRows(buffer, m_stride, rows, stride, static_cast<std::uint32_t>(m_format.width),
                 static_cast<std::uint32_t>(m_format.height), m_flip.load(std::memory_order_relaxed), m_loop);
  m_callbacks.sample(m_userData, rows, static_cast<std::uint32_t>(need));
  m_picture->Unlock();
  return kCaptureOk;
}

}  // namespace belumira
