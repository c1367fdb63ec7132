/*
 * Looks up a key's element in the section, converts its text through XMLHelper and returns an
 * optional. The ranged overloads build on the plain ones, so an unreadable value is logged once
 * and never reaches the range test. A missing number is not logged.
 */
#include "settings/section_reader.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/log.h"
#include "settings/value_text.h"
#include "settings/xml_helper.h"

namespace belumira {
namespace {

// The line number logged is this helper's for every refusal, so the key is what tells them apart.
void LogRefused(const char* what, const char16_t* key) { LogLine(__LINE__, (std::string(what) + Utf8(key)).c_str()); }

}  // namespace

std::optional<float> SectionReader::Float(const char16_t* key) const {
  std::unique_ptr<DomElement> node = XMLHelper::FindChildElement(m_section, key);
  if (!node) return std::nullopt;
  double value = 0.0;
  // A finite double beyond the float range would become infinity.
  if (!XMLHelper::ReadDouble(*node, value) ||
      std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    LogRefused("Template value unreadable, kept the setting: ", key);
    return std::nullopt;
  }
  return static_cast<float>(value);
}

std::optional<float> SectionReader::Float(const char16_t* key, float low, float high) const {
  const std::optional<float> value = Float(key);
  // The negated form also refuses NaN, which fails both comparisons. The ends are included: with 0
  // to 86400, 86400 passes.
  if (value && !(*value >= low && *value <= high)) {
    LogRefused("Template value out of range, kept the setting: ", key);
    return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> SectionReader::Long(const char16_t* key) const {
  std::unique_ptr<DomElement> node = XMLHelper::FindChildElement(m_section, key);
  if (!node) return std::nullopt;
  std::int32_t value = 0;
  if (!XMLHelper::ReadLong(*node, value)) {
    LogRefused("Template value unreadable, kept the setting: ", key);
    return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> SectionReader::Long(const char16_t* key, std::int32_t low, std::int32_t high) const {
  const std::optional<std::int32_t> value = Long(key);
  if (value && (*value < low || *value > high)) {
    LogRefused("Template value out of range, kept the setting: ", key);
    return std::nullopt;
  }
  return value;
}

std::optional<std::u16string> SectionReader::Text(const char16_t* key, std::size_t maxLength) const {
  // The extra unit is for the terminator: a maxLength of 31 needs 32. The zero fill makes a read
  // that stores nothing an empty text.
  std::vector<char16_t> buffer(maxLength + 1, u'\0');
  if (XMLHelper::ReadText(m_section, key, buffer.data(), buffer.size()) == XMLHelper::TextRead::TooLong)
    return std::nullopt;
  return std::u16string(buffer.data());
}

}  // namespace belumira
