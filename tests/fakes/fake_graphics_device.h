#pragma once
// A graphics device that records what the plug-in asked of it, so a whole
// frame runs headless.
#include <string>
#include <vector>

#include "graphics/graphics_device.h"

namespace fakes {

class FakeSprite : public gfx::Sprite {};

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
    return std::make_unique<FakeSprite>();
  }
  bool IsMultithreaded() override { return multithreaded; }
};

}  // namespace fakes
