#pragma once
// A graphics device that records what the plug-in asked of it, so a whole
// frame runs headless.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_device.h"

namespace fakes {

// ---- Layer frames: textures, and sprites that record what they drew ----
class FakeTexture : public gfx::Texture {
 public:
  FakeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t firstPixel = 0)
      : width(width), height(height), firstPixel(firstPixel) {}
  std::uint32_t Width() const override { return width; }
  std::uint32_t Height() const override { return height; }
  std::uint32_t width, height;
  std::uint32_t firstPixel;  // the picture's top-left pixel, to tell pictures apart
};

struct SpriteDraw {
  gfx::Matrix4 transform;
  const gfx::Texture* texture;
  std::uint32_t flags;
  std::uint32_t argb;
};

class FakeSprite : public gfx::Sprite {
 public:
  explicit FakeSprite(std::vector<SpriteDraw>* draws = nullptr) : m_draws(draws) {}
  void SetTransform(const gfx::Matrix4& matrix) override { m_transform = matrix; }
  bool DrawTexture(gfx::Texture& texture, std::uint32_t flags, std::uint32_t argb) override {
    if (m_draws) m_draws->push_back(SpriteDraw{m_transform, &texture, flags, argb});
    return true;
  }

 private:
  std::vector<SpriteDraw>* m_draws;
  gfx::Matrix4 m_transform = gfx::Matrix4::Identity();
};

class FakeGraphicsDevice : public gfx::GraphicsDevice {
 public:
  gfx::Viewport viewport{0, 0, 800, 600, 0.0f, 1.0f};
  bool viewportFails = false;
  bool spriteFails = false;
  bool multithreaded = false;
  gfx::Matrix4 view = gfx::Matrix4::Identity();
  gfx::Matrix4 projection = gfx::Matrix4::Identity();
  // One entry per call, in order: "SetHostTexture", "DrawVideoQuad", ...
  std::vector<std::string> calls;
  HostTexture* lastTexture = nullptr;
  const HostVertex* lastVertices = nullptr;
  // Set by the test so it can see the device after the plug-in dropped it.
  bool* destroyed = nullptr;

  ~FakeGraphicsDevice() override {
    if (destroyed) *destroyed = true;
  }

  bool GetViewport(gfx::Viewport& out) override {
    calls.push_back("GetViewport");
    if (viewportFails) return false;
    out = viewport;
    return true;
  }
  gfx::Matrix4 GetTransform(gfx::TransformKind kind) override {
    return kind == gfx::TransformKind::View ? view : projection;
  }
  void SetTransform(gfx::TransformKind kind, const gfx::Matrix4& matrix) override {
    calls.push_back(kind == gfx::TransformKind::View ? "SetView" : "SetProjection");
    (kind == gfx::TransformKind::View ? view : projection) = matrix;
  }
  void SetHostTexture(std::uint32_t, HostTexture* texture) override {
    calls.push_back("SetHostTexture");
    lastTexture = texture;
  }
  void DrawVideoQuad(const HostVertex* vertices) override {
    calls.push_back("DrawVideoQuad");
    lastVertices = vertices;
  }
  std::unique_ptr<gfx::Sprite> CreateSprite() override {
    calls.push_back("CreateSprite");
    if (spriteFails) return nullptr;
    return std::make_unique<FakeSprite>(&spriteDraws);
  }
  bool IsMultithreaded() override { return multithreaded; }

  // ---- Layer frames ----
  gfx::SurfaceDesc targetDesc{800, 600, 22};
  gfx::RenderTargetQuery targetQuery = gfx::RenderTargetQuery::Ok;
  std::uint32_t maxTextureSize = 4096;
  bool textureFails = false;
  std::vector<SpriteDraw> spriteDraws;
  int picturesMade = 0;

  gfx::RenderTargetQuery GetRenderTargetDesc(gfx::SurfaceDesc& out) override {
    calls.push_back("GetRenderTargetDesc");
    if (targetQuery == gfx::RenderTargetQuery::Ok) out = targetDesc;
    return targetQuery;
  }
  std::uint32_t MaxTextureSize() override { return maxTextureSize; }
  std::unique_ptr<gfx::Texture> CreatePictureTexture(const gfx::DecodedPicture& picture) override {
    calls.push_back("CreatePictureTexture");
    if (textureFails || picture.width == 0 || picture.height == 0) return nullptr;
    ++picturesMade;
    return std::make_unique<FakeTexture>(picture.width, picture.height,
                                         picture.pixels.empty() ? 0u : picture.pixels.front());
  }
};

}  // namespace fakes
