#pragma once
// Reads the keys of one template section by name. A value that is missing,
// cannot be read, is not finite, or lies outside its range is absent: the
// caller keeps the live setting. Refusals are logged with the key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "settings/dom.h"

namespace belumira {

class SectionReader {
 public:
  explicit SectionReader(const DomElement& section) : m_section(section) {}

  std::optional<float> Float(const char16_t* key) const;
  std::optional<float> Float(const char16_t* key, float low, float high) const;
  std::optional<std::int32_t> Long(const char16_t* key) const;
  std::optional<std::int32_t> Long(const char16_t* key, std::int32_t low, std::int32_t high) const;
  // The key's text, empty when the key is absent; nothing when it is longer
  // than maxLength code units.
  std::optional<std::u16string> Text(const char16_t* key, std::size_t maxLength) const;

 private:
  const DomElement& m_section;
};

}  // namespace belumira
