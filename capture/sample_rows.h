#pragma once
// The sample-to-rows step of the grabber callback: a 24-bit sample copied
// into the picture in one pass, with the mirroring folded in (rows taken
// bottom-up, pixels reversed) instead of a rotate-flip over the whole
// picture afterwards. The loops are the camera's row loops
// (layers/capture_rows.h).
#include <cstddef>
#include <cstdint>

#include "layers/capture_rows.h"

namespace belumira {

// The video-info block of a connected media type, checked before anything
// is read from it.
enum class FormatCheck { Ok, NotVideoInfo, ShortBlock, BadSize, BadBitCount };

// Reads the BITMAPINFOHEADER 48 bytes into a VIDEOINFOHEADER block: only
// when the block is one (`isVideoInfo`, its format type) and long enough.
// The header's height comes back positive; the size is checked against the
// 4096 cap and the bit count must be 24 (the grabber asks for RGB24).
FormatCheck ReadVideoInfoFormat(bool isVideoInfo, const std::uint8_t* block, std::size_t blockSize,
                                CaptureFormat& format);
const char* FormatCheckText(FormatCheck check);

// Copies width x height 3-byte pixels from `src` (rows `srcStride` apart,
// first row on top) to `dst` (rows `dstStride` apart), mirrored as the
// rotate-flip value says (4 left-right, 6 top-bottom, 2 both, any other
// none). A loop that does not run here copies nothing.
void CopySampleRows(const std::uint8_t* src, std::size_t srcStride, std::uint8_t* dst, std::size_t dstStride,
                    std::uint32_t width, std::uint32_t height, std::int32_t flip, RowLoop loop = RowLoop::Auto);

}  // namespace belumira
