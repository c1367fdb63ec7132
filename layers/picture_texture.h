#pragma once
// Makes the texture of a decoded picture, on the drawing thread: the one
// thread that may use the host's device whatever flags it was made with.
#include <memory>
#include <utility>

#include "graphics/graphics_device.h"
#include "layers/decoded_picture.h"

namespace belumira {

// A dynamic default-pool texture: A8R8G8B8 filled from the pixels, or
// D3DXCreateTextureFromFileInMemoryEx for encoded bytes (the file's own
// format). Null when it fails (logged).
std::unique_ptr<gfx::Texture> MakePictureTexture(gfx::GraphicsDevice& device, const DecodedPicture& picture);

// A decoded picture's texture made in one frame, filled a band of rows a
// frame over the next kParts frames and shown in the frame after, which only
// swaps it in: no single frame pays for a whole picture. A texture of the
// same size left from an earlier picture is filled again instead of a new one
// made. Encoded pictures (D3DX's own formats) are made in one call and shown
// a frame later. Drawing thread.
class PictureUpload {
 public:
  static constexpr std::uint32_t kParts = 4;
  enum class Step { Idle, Working, Done, Failed };

  // Drops an upload in progress (its texture becomes `spare`) and starts
  // this picture. Makes the texture now, or reuses `spare`. A picture larger
  // than the device's largest texture fails, logged (PictureFits).
  Step Start(gfx::GraphicsDevice& device, DecodedPicture picture, std::unique_ptr<gfx::Texture>& spare);
  // The next band; Done, in the call after the last band, when the texture
  // is complete (then Take it).
  Step Next();
  std::unique_ptr<gfx::Texture> Take() { return std::move(m_texture); }
  gfx::Texture* Texture() const { return m_texture.get(); }
  bool Active() const { return m_texture != nullptr && !m_done; }
  // Drops the upload; a reusable texture goes to `spare`.
  void Cancel(std::unique_ptr<gfx::Texture>& spare);
  // The pixels of a finished or dropped upload, for the caller to free
  // elsewhere (megabytes: the image layer's loader frees them off the
  // drawing thread); freed with the next ones when not taken.
  DecodedPicture TakeSpentPixels() { return std::exchange(m_spent, DecodedPicture()); }

  // A texture of size w x h that PictureUpload can fill.
  static bool Reusable(gfx::Texture& texture, std::uint32_t w, std::uint32_t h);

 private:
  DecodedPicture m_picture;
  DecodedPicture m_spent;
  std::unique_ptr<gfx::Texture> m_texture;
  std::uint32_t m_rowsDone = 0;
  bool m_done = false;
};

}  // namespace belumira
