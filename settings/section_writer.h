#pragma once
// Appends the keys of one template section, one element a call, in the order
// of the calls: floats widened to doubles, integers and colours as signed
// 32-bit numbers, texts as they are.
#include <cstdint>
#include <string>

#include "settings/dom.h"

namespace belumira {

class SectionWriter {
 public:
  SectionWriter(DomDocument& document, DomElement& section) : m_document(document), m_section(section) {}

  void Float(const char16_t* key, float value) const;
  void Long(const char16_t* key, std::int32_t value) const;
  // A packed colour 0xAABBGGRR, written as the signed number of its bits.
  void PackedColor(const char16_t* key, std::uint32_t packed) const;
  void Text(const char16_t* key, const std::u16string& value) const;

 private:
  DomDocument& m_document;
  DomElement& m_section;
};

}  // namespace belumira
