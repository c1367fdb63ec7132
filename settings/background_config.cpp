/*
 * Carries the image layer's settings between a template section and the live frame, under the same
 * key names both ways. Saving reads the frame's current values straight into the section writer.
 * Loading gathers optional values and then touches just the settings whose key gave one, so a
 * missing key keeps its live value; the picture path also depends on the enabled flag and the
 * mode.
 */
#include "graphics/color.h"
#include "settings/base_config.h"
#include "settings/placement_config.h"
#include "settings/section_reader.h"
#include "settings/section_writer.h"
#include "settings/settings_model.h"

namespace belumira {

std::int32_t BackgroundConfig::Save(DomDocument& document, DomElement& section, const TemplateTargets& targets) {
  ImageFrame& frame = *targets.imageFrame;
  const Color tint = frame.Tint();
  const Color key = frame.ColorKey();
  const SectionWriter write(document, section);
  PlacementConfig::SaveArea(write, frame);
  write.PackedColor(u"Color", tint.ToPacked());
  write.Text(u"ImagePath", frame.PicturePath());
  PlacementConfig::SaveAspect(write, frame);
  write.Long(u"ImageEnabled", frame.ImageEnabled.load());
  write.Long(u"ImageMode", frame.ImageMode.load());
  write.Float(u"RotatorTime", frame.Rotator().period.load());
  write.Text(u"RotatorDir", frame.Rotator().Folder());
  write.Long(u"ColorKeyEnabled", frame.ColorKeyEnabled.load());
  write.PackedColor(u"ColorKey", key.ToPacked());
  return 0;
}

std::int32_t BackgroundConfig::Load(const DomElement& section, const TemplateTargets& targets, ColorKeyWait wait) {
  namespace range = settings_range;
  ImageFrame& frame = *targets.imageFrame;
  // Every key first, then the steps in their order.
  const SectionReader read(section);
  const PlacementConfig placement(read);
  const auto color = read.Long(u"Color");
  const auto imagePath = read.Text(u"ImagePath", kMaxPath);
  const auto imageEnabled = read.Long(u"ImageEnabled");
  const auto imageMode = read.Long(u"ImageMode", range::kImageModeMin, range::kImageModeMax);
  const auto rotatorTime = read.Float(u"RotatorTime", range::kRotatorTimeMin, range::kRotatorTimeMax);
  const auto rotatorDir = read.Text(u"RotatorDir", kMaxPath);
  const auto colorKeyEnabled = read.Long(u"ColorKeyEnabled");
  const auto colorKey = read.Long(u"ColorKey");

  placement.Apply(frame);
  // The cast keeps the bits of a packed colour read as a signed number: -1 becomes 0xFFFFFFFF.
  if (color) frame.SetTint(static_cast<std::uint32_t>(*color));
  // The wait depends on the mode from before this load.
  if (colorKeyEnabled) frame.SetColorKeyEnabled(*colorKeyEnabled, wait == ColorKeyWait::Allowed);
  if (colorKey) frame.SetColorKey(static_cast<std::uint32_t>(*colorKey));
  // Stored before the picture step, which tests the frame's mode: a file with ImageMode 1 gets its
  // ImagePath applied even if the live mode was another.
  if (imageMode) frame.ImageMode = *imageMode;
  if (rotatorDir) frame.Rotator().SetFolder(rotatorDir->c_str());
  if (rotatorTime) frame.Rotator().period = *rotatorTime;
  // A template never switches a picture off; switched on, a mode other than
  // the single file drops a file shown before.
  if (imageEnabled && *imageEnabled == 1) {
    // Reached for the value 1 alone: with 0, another number or no key, the flag and the picture
    // path stay as they were, even if the file names an ImagePath.
    frame.ImageEnabled = 1;
    if (frame.ImageMode == 1) {
      if (imagePath) frame.SetPicturePath(imagePath->c_str());
    } else {
      frame.SetPicturePath(u"");
    }
  }
  return 0;
}

}  // namespace belumira
