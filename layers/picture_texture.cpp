/*
 * Turns a decoded picture into a Direct3D texture, in one call or spread over several. Start
 * checks the picture and gets a texture, each Next locks and fills one band of rows, and a further
 * Next returns Done so the caller can take the texture. Encoded pictures are made whole inside
 * Start and skip the bands. Progress lives in m_texture, m_rowsDone and m_done: without a texture
 * Next is idle, and m_done marks a complete texture not yet announced.
 */
#include "layers/picture_texture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/log.h"
#include "layers/picture_limit.h"

namespace belumira {

std::unique_ptr<gfx::Texture> MakePictureTexture(gfx::GraphicsDevice& device, const DecodedPicture& picture) {
  std::unique_ptr<gfx::Texture> texture;
  if (!picture.encoded.empty()) {
    gfx::TextureLoadDesc desc;
    // A size of 0 takes that dimension from the file, without rounding it to a power of two.
    desc.width = picture.width == 0 ? gfx::kD3DXDefaultNonPow2 : picture.width;
    desc.height = picture.height == 0 ? gfx::kD3DXDefaultNonPow2 : picture.height;
    desc.mipLevels = 1;
    desc.usage = gfx::usage::kDynamic;
    desc.format = gfx::Format::FromFile;
    desc.pool = gfx::Pool::Default;
    desc.colorKey = picture.colorKey;
    const gfx::HResult hr = device.D3DXCreateTextureFromFileInMemoryEx(
        picture.encoded.data(), static_cast<std::uint32_t>(picture.encoded.size()), desc, nullptr, texture);
    // The backend has logged the result; the caller reports the failure.
    if (gfx::Failed(hr) || !texture) return nullptr;
    return texture;
  }
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
    return nullptr;
  gfx::HResult hr = device.CreateTexture(picture.width, picture.height, 1, gfx::usage::kDynamic, gfx::Format::A8R8G8B8,
                                         gfx::Pool::Default, texture);
  if (gfx::Failed(hr) || !texture) return nullptr;
  gfx::LockedRect locked;
  hr = texture->LockRect(0, locked, nullptr, gfx::lock::kDiscard);
  if (gfx::Failed(hr) || locked.bits == nullptr) {
    LOG_LINE_HEX("LockRect of a picture texture failed", hr);
    return nullptr;
  }
  // Source offsets count pixels, destination offsets count bytes. Rows are copied singly because
  // the pitch may exceed rowBytes: 3 pixels are 12 bytes, but the pitch could be 16.
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
  auto* dest = static_cast<std::uint8_t*>(locked.bits);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    std::memcpy(dest + static_cast<std::ptrdiff_t>(locked.pitch) * y,
                picture.pixels.data() + static_cast<std::size_t>(picture.width) * y, rowBytes);
  texture->UnlockRect(0);
  return texture;
}

// Format and usage matter as well as size, because the bands are written as 4 bytes per pixel
// through a lock.
bool PictureUpload::Reusable(gfx::Texture& texture, std::uint32_t w, std::uint32_t h) {
  gfx::SurfaceDesc d;
  return gfx::Succeeded(texture.GetLevelDesc(0, d)) && d.width == w && d.height == h &&
         d.format == gfx::Format::A8R8G8B8 && (d.usage & gfx::usage::kDynamic) != 0 && d.pool == gfx::Pool::Default;
}

void PictureUpload::Cancel(std::unique_ptr<gfx::Texture>& spare) {
  if (m_texture && !m_done) spare = std::move(m_texture);
  m_texture.reset();
  // A finished upload has already moved its pixels to m_spent; the check keeps an empty picture
  // from replacing them.
  if (!m_picture.Empty()) m_spent = std::exchange(m_picture, DecodedPicture());
  m_done = false;
}

PictureUpload::Step PictureUpload::Start(gfx::GraphicsDevice& device, DecodedPicture picture,
                                         std::unique_ptr<gfx::Texture>& spare) {
  // Comes first so that the texture of an interrupted upload can be reused as the spare below.
  Cancel(spare);
  // Decoded before the device was known, or for another one.
  if (!PictureFits(picture.width, picture.height, LargestPictureSide(device))) return Step::Failed;
  if (!picture.encoded.empty()) {
    m_texture = MakePictureTexture(device, picture);
    m_done = true;  // complete already: shown at the next Next()
    return m_texture ? Step::Working : Step::Failed;
  }
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
    return Step::Failed;
  if (spare && Reusable(*spare, picture.width, picture.height)) {
    m_texture = std::move(spare);
  } else {
    spare.reset();  // of another size: its memory goes before the new one is taken
    const gfx::HResult hr = device.CreateTexture(picture.width, picture.height, 1, gfx::usage::kDynamic,
                                                 gfx::Format::A8R8G8B8, gfx::Pool::Default, m_texture);
    if (gfx::Failed(hr) || !m_texture) {
      m_texture.reset();
      return Step::Failed;
    }
  }
  m_picture = std::move(picture);
  m_rowsDone = 0;
  return Step::Working;
}

PictureUpload::Step PictureUpload::Next() {
  if (!m_texture) return Step::Idle;
  if (m_done) {
    // The caller must take the texture before calling Next again, or it would count as an upload
    // still to be filled.
    m_done = false;
    return Step::Done;
  }
  const std::uint32_t h = m_picture.height, w = m_picture.width;
  // Rounded up so that kParts bands cover every row: 10 rows give bands of 3, 3, 3 and 1, while 5
  // rows need only three bands of 2, 2 and 1.
  const std::uint32_t band = (h + kParts - 1) / kParts;
  const std::uint32_t top = m_rowsDone, bottom = std::min(h, top + band);
  const gfx::Rect rows{0, static_cast<std::int32_t>(top), static_cast<std::int32_t>(w),
                       static_cast<std::int32_t>(bottom)};
  gfx::LockedRect locked;
  // No discard flag here: it would throw away the bands written by earlier calls.
  const gfx::HResult hr = m_texture->LockRect(0, locked, &rows, 0);
  if (gfx::Failed(hr) || locked.bits == nullptr) {
    LOG_LINE_HEX("LockRect of a picture texture failed", hr);
    // Later calls return Idle; the pixels stay in m_picture until the next Cancel or Start.
    m_texture.reset();
    return Step::Failed;
  }
  // The locked pointer is the band's first row.
  auto* dest = static_cast<std::uint8_t*>(locked.bits);
  for (std::uint32_t y = top; y < bottom; ++y)
    std::memcpy(dest + static_cast<std::ptrdiff_t>(locked.pitch) * (y - top),
                m_picture.pixels.data() + static_cast<std::size_t>(w) * y, static_cast<std::size_t>(w) * 4);
  m_texture->UnlockRect(0);
  m_rowsDone = bottom;
  if (m_rowsDone < h) return Step::Working;
  // Shown at the next call: the frame that shows a picture only swaps it in.
  m_spent = std::exchange(m_picture, DecodedPicture());
  m_done = true;
  return Step::Working;
}

}  // namespace belumira
