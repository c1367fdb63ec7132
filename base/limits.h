#pragma once
// Limits shared by several subsystems, named for what they bound.
#include <cstddef>
#include <cstdint>

namespace belumira {

// The longest path a user may choose (a picture file, a folder, the text
// box's picture), in UTF-16 code units without the terminator: what the
// Windows calls we make take, and what a template stores.
inline constexpr std::size_t kMaxPath = 259;

// The longest side of a picture we decode at all, whatever the device: the
// device's largest texture lowers it (never raises it) wherever a texture is
// made.
inline constexpr std::uint32_t kMaxPicturePixelsPerSide = 8192;

// The largest picture one message of the pipe carries, in bytes.
inline constexpr std::uint32_t kMaxPictureBytesOnWire = 32u * 1024u * 1024u;

// The largest picture file read from disk, in bytes: a decoded picture of
// the largest side is far smaller than anything a sane encoder makes of it.
inline constexpr std::size_t kMaxPictureFileBytes = 256u * 1024u * 1024u;

}  // namespace belumira
