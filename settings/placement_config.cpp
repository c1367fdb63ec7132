#include "settings/placement_config.h"

#include "settings/xml_helper.h"

namespace belumira {

PlacementConfig::PlacementConfig(const SectionReader& read)
    : m_width(read.Float(u"Width")),
      m_height(read.Float(u"Height")),
      m_hpos(read.Float(u"HPos")),
      m_vpos(read.Float(u"VPos")),
      m_alpha(read.Float(u"Alpha")),
      m_aspect(read.Long(u"Aspect")) {}

void PlacementConfig::Apply(Placement& placement) const {
  if (m_width) placement.Width = *m_width;
  if (m_height) placement.Height = *m_height;
  if (m_hpos) placement.HPos = *m_hpos;
  if (m_vpos) placement.VPos = *m_vpos;
  if (m_alpha) placement.Alpha = *m_alpha;
  if (m_aspect) placement.Aspect = *m_aspect;
}

void PlacementConfig::SaveArea(DomDocument& document, DomElement& section, const Placement& placement) {
  XMLHelper::AppendValueElement(document, section, u"Width", static_cast<double>(placement.Width.load()));
  XMLHelper::AppendValueElement(document, section, u"Height", static_cast<double>(placement.Height.load()));
  XMLHelper::AppendValueElement(document, section, u"HPos", static_cast<double>(placement.HPos.load()));
  XMLHelper::AppendValueElement(document, section, u"VPos", static_cast<double>(placement.VPos.load()));
  XMLHelper::AppendValueElement(document, section, u"Alpha", static_cast<double>(placement.Alpha.load()));
}

void PlacementConfig::SaveAspect(DomDocument& document, DomElement& section, const Placement& placement) {
  XMLHelper::AppendValueElement(document, section, u"Aspect", placement.Aspect.load());
}

}  // namespace belumira
