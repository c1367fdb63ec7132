/*
 * Runs the open-file chooser with bitmap, JPEG and PNG filters and drops a name that is too long.
 * A cancelled chooser and a refused name both give nullopt.
 */
#include "dialog/picture_choice.h"

#include <vector>

#include "base/log.h"

namespace belumira {

std::optional<std::u16string> PickPictureFile(Choosers& choosers, int ownerId, std::size_t bufferChars,
                                              std::size_t maxPath, const char* tooLongLine) {
  static const std::vector<FileFilter> kFilters = {
      {u"Bitmap Files (*.bmp)", u"*.bmp"},
      {u"JPEG Files (*.jpg;*.jpeg)", u"*.jpg;*.jpeg"},
      {u"PNG Files (*.png)", u"*.png"},
  };
  auto chosen = choosers.PickFile(ownerId, kFilters, u"bmp", bufferChars);
  // A name of exactly maxPath characters still passes.
  if (chosen && chosen->size() > maxPath) {
    LOG_LINE(tooLongLine);
    return std::nullopt;
  }
  return chosen;
}

}  // namespace belumira
