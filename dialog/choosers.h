#pragma once
// The system's choosers a page opens (colour, font, open-file, folder),
// owned by the control that asked. Each answers nothing when the user
// cancels. The Windows backend shows the real dialogs; tests answer them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace belumira {

struct FontChoice {
  std::u16string face;
  std::int32_t height = 0;       // logical units, as the font is made
  std::int32_t pointTenths = 0;  // answer: size in tenths of a point
  bool bold = false;
  bool italic = false;
};

struct FileFilter {
  std::u16string name;     // "Bitmap Files (*.bmp)"
  std::u16string pattern;  // "*.bmp"
};

class Choosers {
 public:
  virtual ~Choosers() = default;
  // 0x00BBGGRR; the dialog is fully open and starts from `initial`.
  virtual std::optional<std::uint32_t> PickColor(int ownerId, std::uint32_t initial) = 0;
  // TrueType screen fonts only, starting from `initial` (face, height, bold,
  // italic).
  virtual std::optional<FontChoice> PickFont(int ownerId, const FontChoice& initial) = 0;
  // An existing file; names longer than maxChars are not answered.
  virtual std::optional<std::u16string> PickFile(int ownerId, const std::vector<FileFilter>& filters,
                                                 const std::u16string& defaultExtension, std::size_t maxChars) = 0;
  virtual std::optional<std::u16string> PickFolder(int ownerId, const std::u16string& title) = 0;
};

}  // namespace belumira
