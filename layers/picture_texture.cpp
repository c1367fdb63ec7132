#include "layers/picture_texture.h"

#include <cstring>

#include "base/log.h"

namespace belumira {

std::unique_ptr<gfx::Texture> MakePictureTexture(gfx::GraphicsDevice& device, const DecodedPicture& picture) {
  std::unique_ptr<gfx::Texture> texture;
  if (!picture.encoded.empty()) {
    gfx::TextureLoadDesc desc;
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
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
  auto* dest = static_cast<std::uint8_t*>(locked.bits);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    std::memcpy(dest + static_cast<std::ptrdiff_t>(locked.pitch) * y,
                picture.pixels.data() + static_cast<std::size_t>(picture.width) * y, rowBytes);
  texture->UnlockRect(0);
  return texture;
}

}  // namespace belumira
