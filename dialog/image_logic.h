#pragma once
// What the "Image" page does with its controls and the image layer: size,
// position, opacity, aspect; one picture file or a rotating folder, its
// period and "Next"; colour keying with its key colour.
//
// Threads: the settings window's thread only. The frame's settings are
// atomics; paths, tint and key go through the frame's setters (its locks).
#include <cstdint>
#include <string>

#include "dialog/choosers.h"
#include "dialog/page_controls.h"
#include "dialog/page_process_values.h"
#include "dialog/placement_sliders.h"
#include "layers/image_frame.h"

namespace belumira {

class ImageLogic {
 public:
  static constexpr std::size_t kFileBufferChars = 516;
  static constexpr std::size_t kFolderBufferChars = 260;
  static constexpr std::size_t kPeriodTextChars = 511;

  explicit ImageLogic(ImageFrame& frame);

  void Refresh(PageControls& controls);
  void OnTrackbar(PageControls& controls, int id);
  void OnClick(PageControls& controls, Choosers& choosers, int id);
  // The period box's text changed (also when the page sets it): a complete
  // number of seconds in 0..300 is taken at once, anything else waits.
  void OnPeriodChanged(PageControls& controls);
  // Focus gone or Enter: the number clamped to 0..300 (none keeps the
  // period in force), taken and shown.
  void OnPeriodCommitted(PageControls& controls);

  const std::u16string& ChosenFile() const { return m_chosenFile; }
  const std::u16string& FolderBuffer() const { return m_folder; }

 private:
  void OnImageCheck(PageControls& controls);
  void OnRotatorCheck(PageControls& controls);
  void OnBrowseFile(PageControls& controls, Choosers& choosers);
  void OnBrowseFolder(PageControls& controls, Choosers& choosers);
  void OnPickKey(PageControls& controls, Choosers& choosers);
  void TakePeriod(PageControls& controls, std::int32_t seconds);

  ImageFrame& m_frame;
  const PlacementSliders m_placement;
  std::u16string m_chosenFile;  // the last file chosen on this page
  std::u16string m_folder;      // what the folder box showed when last taken
};

}  // namespace belumira
