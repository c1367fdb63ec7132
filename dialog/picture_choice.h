#pragma once
// What the Image and the Text layout pages share for a picture: the packed
// colours (0xAABBGGRR) they give a layer or the box, and the open-file
// chooser for a picture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dialog/choosers.h"

namespace belumira {

constexpr std::uint32_t kPackedTransparent = 0x00FFFFFF;  // no fill, no picture tint
constexpr std::uint32_t kPackedOpaqueWhite = 0xFFFFFFFF;  // the picture drawn untinted

// The chooser for a ".bmp", ".jpg" or ".png" file, owned by ownerId, with a
// name buffer of bufferChars. A name longer than maxPath is refused with
// `tooLongLine` logged: its holder would cut it and load another file.
std::optional<std::u16string> PickPictureFile(Choosers& choosers, int ownerId, std::size_t bufferChars,
                                              std::size_t maxPath, const char* tooLongLine);

}  // namespace belumira
