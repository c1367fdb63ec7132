/*
 * Forwards each value to XMLHelper, which appends it to the section under its key; the casts
 * choose the stored form.
 */
#include "settings/section_writer.h"

#include "settings/xml_helper.h"

namespace belumira {

void SectionWriter::Float(const char16_t* key, float value) const {
  XMLHelper::AppendValueElement(m_document, m_section, key, static_cast<double>(value));
}

void SectionWriter::Long(const char16_t* key, std::int32_t value) const {
  XMLHelper::AppendValueElement(m_document, m_section, key, value);
}

void SectionWriter::PackedColor(const char16_t* key, std::uint32_t packed) const {
  // The bits are kept and only the sign reading changes: 0xFF0000FF is written as -16776961.
  XMLHelper::AppendValueElement(m_document, m_section, key, static_cast<std::int32_t>(packed));
}

void SectionWriter::Text(const char16_t* key, const std::u16string& value) const {
  XMLHelper::AppendValueElement(m_document, m_section, key, value);
}

}  // namespace belumira
