/*
 * Writes the camera frame's settings into a template section and applies such a section to the
 * live frame. Loading first reads its keys into optionals, and a value that is absent leaves its
 * setting alone. The device is selected before the flips are compared, because a flip needs a
 * capture object and the selection may be what builds it.
 */
#include "layers/layer_order.h"
#include "settings/base_config.h"
#include "settings/placement_config.h"
#include "settings/section_reader.h"
#include "settings/section_writer.h"

#include "base/log.h"

namespace belumira {

std::int32_t CaptureConfig::Save(DomDocument& document, DomElement& section, const TemplateTargets& targets) {
  CaptureFrame& frame = *targets.cameraFrame;
  const SectionWriter write(document, section);
  PlacementConfig::SaveArea(write, frame);
  write.Long(u"DeviceIndex", frame.DeviceIndex.load());
  write.Long(u"FlipX", frame.FlipX.load());
  write.Long(u"FlipY", frame.FlipY.load());
  PlacementConfig::SaveAspect(write, frame);
  // With no InvZOrder setting to read, 0 is written so that the section still holds the key.
  write.Long(u"InvZOrder", targets.invZOrder != nullptr ? targets.invZOrder->load() : 0);
  return 0;
}

std::int32_t CaptureConfig::Load(const DomElement& section, const TemplateTargets& targets, ColorKeyWait) {
  CaptureFrame& frame = *targets.cameraFrame;
  const SectionReader read(section);
  const auto invZOrder = read.Long(u"InvZOrder");
  const PlacementConfig placement(read);
  const auto deviceIndex = read.Long(u"DeviceIndex");
  const auto flipX = read.Long(u"FlipX"), flipY = read.Long(u"FlipY");

  if (invZOrder && targets.invZOrder != nullptr) SetInvZOrder(*targets.invZOrder, *invZOrder);
  placement.Apply(frame);
  // Selected again even when it is the device already selected.
  if (deviceIndex && *deviceIndex != -1) {
    // A null camera counts as 0 devices, so the range test below also keeps SelectDevice from
    // being called through null. With 2 devices, 0 and 1 are selected and 2 is logged.
    const std::int32_t count = targets.camera != nullptr ? targets.camera->DeviceCount() : 0;
    if (*deviceIndex >= 0 && *deviceIndex < count) {
      targets.camera->SelectDevice(*deviceIndex);
    } else {
      LOG_LINE_HEX("Template camera device not in the list, kept the setting", *deviceIndex);
    }
  }
  const bool canFlip = frame.DeviceIndex >= 0 && targets.camera != nullptr && targets.camera->HasCapture();
  // The camera can only toggle, so equal values must not reach it. A file value such as 5 matches
  // neither case and changes nothing.
  auto differs = [](std::int32_t read, std::int32_t live) {
    return (read == 1 && live == 0) || (read == 0 && live == 1);
  };
  if (flipX && canFlip && differs(*flipX, frame.FlipX)) targets.camera->ToggleFlipX();
  if (flipY && canFlip && differs(*flipY, frame.FlipY)) targets.camera->ToggleFlipY();
  return 0;
}

}  // namespace belumira
