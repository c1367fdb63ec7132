/*
 * Moves a placement's values between a template section and the live settings. The constructor
 * reads the keys without touching a placement, and Apply later stores those that were found, so a
 * caller can finish reading before it changes anything.
 */
#include "settings/placement_config.h"

namespace belumira {

PlacementConfig::PlacementConfig(const SectionReader& read)
    : m_width(read.Float(u"Width")),
      m_height(read.Float(u"Height")),
      m_hpos(read.Float(u"HPos")),
      m_vpos(read.Float(u"VPos")),
      m_alpha(read.Float(u"Alpha")),
      m_aspect(read.Long(u"Aspect")) {}

void PlacementConfig::Apply(Placement& placement) const {
  // Tests presence, not value: a stored 0 is applied, while a missing key is skipped.
  if (m_width) placement.Width = *m_width;
  if (m_height) placement.Height = *m_height;
  if (m_hpos) placement.HPos = *m_hpos;
  if (m_vpos) placement.VPos = *m_vpos;
  if (m_alpha) placement.Alpha = *m_alpha;
  if (m_aspect) placement.Aspect = *m_aspect;
}

void PlacementConfig::SaveArea(const SectionWriter& write, const Placement& placement) {
  write.Float(u"Width", placement.Width.load());
  write.Float(u"Height", placement.Height.load());
  write.Float(u"HPos", placement.HPos.load());
  write.Float(u"VPos", placement.VPos.load());
  write.Float(u"Alpha", placement.Alpha.load());
}

void PlacementConfig::SaveAspect(const SectionWriter& write, const Placement& placement) {
  write.Long(u"Aspect", placement.Aspect.load());
}

}  // namespace belumira
