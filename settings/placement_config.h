#pragma once
// A Placement's keys in a template section: Width, Height, HPos, VPos and
// Alpha open every section, in that order, as 32-bit floats; Aspect is an
// integer at its own place in each section's list, stored as read.
//
// Threads: the thread that saves or loads; the settings are atomics.
#include <cstdint>
#include <optional>

#include "graphics/placement.h"
#include "settings/section_reader.h"
#include "settings/section_writer.h"

namespace belumira {

class PlacementConfig {
 public:
  // Reads the keys; one the section lacks or cannot give keeps its live value.
  explicit PlacementConfig(const SectionReader& read);
  void Apply(Placement& placement) const;

  // Width, Height, HPos, VPos and Alpha.
  static void SaveArea(const SectionWriter& write, const Placement& placement);
  static void SaveAspect(const SectionWriter& write, const Placement& placement);

 private:
  std::optional<float> m_width, m_height, m_hpos, m_vpos, m_alpha;
  std::optional<std::int32_t> m_aspect;
};

}  // namespace belumira
