#pragma once
// The recording state behind FakeGraphicsDevice and the textures, surfaces,
// sprites and fonts it hands out. Everything lands in one shared FakeGpu, so
// objects stay valid (and keep recording) whatever order they are freed in,
// and a test can read what was drawn into which target.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "graphics/graphics_device.h"

namespace belumira::fakes {

// One texture's level 0, or the host's back buffer (id 0).
struct FakeImage {
  int id = 0;
  std::string createdBy;  // "BackBuffer", "CreateTexture", "D3DXCreateTexture", ...
  gfx::SurfaceDesc desc;
  std::uint32_t levels = 1;
  std::optional<std::uint32_t> lastClearColor;
  std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, made at the first lock
  bool locked = false;
  std::vector<gfx::Rect> lockRects;  // of each texture lock
};

struct SpriteDrawRecord {
  int sprite = 0;
  int target = 0;   // image id of render target 0 at the draw
  int texture = 0;  // image id, 0 for none
  std::uint32_t beginFlags = 0;
  gfx::Matrix4 transform = gfx::Matrix4::Identity();
  std::optional<gfx::Rect> src;
  gfx::Vector3 position;
  std::uint32_t color = 0;
};

struct TextDrawRecord {
  int font = 0;
  int sprite = 0;  // 0: drawn without a sprite
  bool spriteBegun = false;
  std::uint32_t beginFlags = 0;
  int target = 0;
  gfx::Matrix4 transform = gfx::Matrix4::Identity();
  std::u16string text;
  gfx::Rect rect;
  std::uint32_t format = 0;
  std::uint32_t color = 0;
};

struct ClearRecord {
  int target = 0;
  std::uint32_t flags = 0;
  std::uint32_t color = 0;
  std::optional<gfx::Rect> rect;  // none: the whole target
};

struct FakeGpu {
  // One entry per call, in order: "SetHostTexture", "GetRenderTarget", ...
  std::vector<std::string> calls;
  std::vector<SpriteDrawRecord> spriteDraws;
  std::vector<TextDrawRecord> textDraws;
  std::vector<ClearRecord> clears;
  std::vector<gfx::FontDesc> fontsCreated;
  std::vector<std::shared_ptr<FakeImage>> images;  // every texture made, in order
  std::shared_ptr<FakeImage> backBuffer;           // made at the first target query
  std::shared_ptr<FakeImage> renderTarget;         // render target 0
  // The back buffer's size; the device sets it from its viewport before the
  // back buffer is first needed.
  std::uint32_t backBufferWidth = 800;
  std::uint32_t backBufferHeight = 600;
  int nextId = 1;
  int liveObjects = 0;  // textures, surfaces, sprites and fonts not yet freed

  // Failure injection by call name: always, or only the n-th call (1-based).
  std::set<std::string> failing;
  std::map<std::string, int> failOnCall;
  std::map<std::string, int> callCounts;

  // Picture files that exist, with their sizes.
  std::map<std::u16string, gfx::ImageInfo> files;
  gfx::ImageInfo memoryPicture{64, 64, 1, 1, gfx::Format::A8R8G8B8};
  gfx::DeviceCaps caps{0, 8192, 8192};
  gfx::Format displayFormat = gfx::Format::X8R8G8B8;

  // Text metrics: every UTF-16 code unit is charWidth pixels wide; a line is
  // the font's |height| tall (lineHeight when the height is 0).
  std::int32_t charWidth = 10;
  std::int32_t lineHeight = 20;

  // Off in benchmarks, so the records do not grow without end.
  bool recording = true;

  // Runs inside the call named, before it answers: what another thread does
  // at that moment, for a deterministic interleaving.
  std::function<void(const std::string&)> duringCall;

  // Records the call and answers whether it is to fail.
  bool Call(const std::string& name) {
    if (duringCall) duringCall(name);
    if (!recording) return !failing.empty() && failing.count(name) != 0;
    calls.push_back(name);
    const int n = ++callCounts[name];
    if (failing.count(name)) return true;
    auto it = failOnCall.find(name);
    return it != failOnCall.end() && it->second == n;
  }

  std::shared_ptr<FakeImage> NewImage(const std::string& by, std::uint32_t w, std::uint32_t h, std::uint32_t levels,
                                      std::uint32_t usage, gfx::Format format, gfx::Pool pool) {
    auto image = std::make_shared<FakeImage>();
    image->id = nextId++;
    image->createdBy = by;
    image->desc = gfx::SurfaceDesc{format, usage, pool, w, h};
    image->levels = levels;
    images.push_back(image);
    return image;
  }

  std::shared_ptr<FakeImage> CurrentTarget() {
    if (!backBuffer) {
      backBuffer = std::make_shared<FakeImage>();
      backBuffer->createdBy = "BackBuffer";
      backBuffer->desc = gfx::SurfaceDesc{gfx::Format::X8R8G8B8, gfx::usage::kRenderTarget, gfx::Pool::Default,
                                          backBufferWidth, backBufferHeight};
    }
    if (!renderTarget) renderTarget = backBuffer;
    return renderTarget;
  }

  std::shared_ptr<FakeImage> Image(int id) const {
    for (const auto& i : images)
      if (i->id == id) return i;
    return nullptr;
  }
};

// Counts itself in FakeGpu::liveObjects while it exists.
class FakeObject {
 public:
  explicit FakeObject(std::shared_ptr<FakeGpu> gpu) : m_gpu(std::move(gpu)) { ++m_gpu->liveObjects; }
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;
  ~FakeObject() { --m_gpu->liveObjects; }

 protected:
  std::shared_ptr<FakeGpu> m_gpu;
};

class FakeSurface : public gfx::Surface, public FakeObject {
 public:
  FakeSurface(std::shared_ptr<FakeGpu> gpu, std::shared_ptr<FakeImage> image)
      : FakeObject(std::move(gpu)), m_image(std::move(image)) {}
  const std::shared_ptr<FakeImage>& Image() const { return m_image; }

  gfx::HResult GetDesc(gfx::SurfaceDesc& out) override {
    // Layer frames: a failing description, without a call record so the
    // ticker's call lists stay as they are.
    if (m_gpu->failing.count("Surface::GetDesc") != 0) return gfx::kInvalidCall;
    out = m_image->desc;
    return gfx::kOk;
  }
  gfx::HResult LockRect(gfx::LockedRect& out, const gfx::Rect*, std::uint32_t) override {
    if (m_gpu->Call("Surface::LockRect") || m_image->locked) return gfx::kInvalidCall;
    Lock(*m_image, out);
    return gfx::kOk;
  }
  gfx::HResult UnlockRect() override {
    m_gpu->calls.push_back("Surface::UnlockRect");
    if (!m_image->locked) return gfx::kInvalidCall;
    m_image->locked = false;
    return gfx::kOk;
  }

  static void Lock(FakeImage& image, gfx::LockedRect& out) {
    image.pixels.resize(std::size_t{image.desc.width} * image.desc.height * 4);
    image.locked = true;
    out = gfx::LockedRect{static_cast<std::int32_t>(image.desc.width * 4), image.pixels.data()};
  }

 private:
  std::shared_ptr<FakeImage> m_image;
};

class FakeTexture : public gfx::Texture, public FakeObject {
 public:
  FakeTexture(std::shared_ptr<FakeGpu> gpu, std::shared_ptr<FakeImage> image)
      : FakeObject(std::move(gpu)), m_image(std::move(image)) {}
  const std::shared_ptr<FakeImage>& Image() const { return m_image; }
  int Id() const { return m_image->id; }

  gfx::HResult GetLevelDesc(std::uint32_t level, gfx::SurfaceDesc& out) override {
    if (m_gpu->Call("GetLevelDesc") || level >= m_image->levels) return gfx::kInvalidCall;
    out = m_image->desc;
    return gfx::kOk;
  }
  gfx::HResult GetSurfaceLevel(std::uint32_t level, std::unique_ptr<gfx::Surface>& out) override {
    if (m_gpu->Call("GetSurfaceLevel") || level >= m_image->levels) return gfx::kInvalidCall;
    out = std::make_unique<FakeSurface>(m_gpu, m_image);
    return gfx::kOk;
  }
  gfx::HResult LockRect(std::uint32_t level, gfx::LockedRect& out, const gfx::Rect* rect, std::uint32_t) override {
    if (m_gpu->Call("Texture::LockRect") || level >= m_image->levels || m_image->locked) return gfx::kInvalidCall;
    FakeSurface::Lock(*m_image, out);
    // As Direct3D does: the pointer is the rectangle's first texel.
    const gfx::Rect whole{0, 0, static_cast<std::int32_t>(m_image->desc.width),
                          static_cast<std::int32_t>(m_image->desc.height)};
    m_image->lockRects.push_back(rect ? *rect : whole);
    if (rect) out.bits = static_cast<std::uint8_t*>(out.bits) + rect->top * out.pitch + rect->left * 4;
    return gfx::kOk;
  }
  gfx::HResult UnlockRect(std::uint32_t) override {
    m_gpu->calls.push_back("Texture::UnlockRect");
    if (!m_image->locked) return gfx::kInvalidCall;
    m_image->locked = false;
    return gfx::kOk;
  }
  void PreLoad() override { m_gpu->Call("Texture::PreLoad"); }

 private:
  std::shared_ptr<FakeImage> m_image;
};

inline int FakeImageId(gfx::Texture* texture) { return texture ? static_cast<FakeTexture*>(texture)->Id() : 0; }

class FakeSprite : public gfx::Sprite {
 public:
  FakeSprite() = default;
  explicit FakeSprite(std::shared_ptr<FakeGpu> gpu) : m_gpu(std::move(gpu)) {
    ++m_gpu->liveObjects;
    m_id = m_gpu->nextId++;
  }
  ~FakeSprite() override {
    if (m_gpu) --m_gpu->liveObjects;
  }
  int Id() const { return m_id; }
  bool Begun() const { return m_begun; }
  std::uint32_t BeginFlags() const { return m_flags; }
  const gfx::Matrix4& Transform() const { return m_transform; }

  gfx::HResult Begin(std::uint32_t flags) override {
    if (Record("Sprite::Begin") || m_begun) return gfx::kInvalidCall;
    m_begun = true;
    m_flags = flags;
    return gfx::kOk;
  }
  gfx::HResult End() override {
    if (Record("Sprite::End") || !m_begun) return gfx::kInvalidCall;
    m_begun = false;
    return gfx::kOk;
  }
  gfx::HResult SetTransform(const gfx::Matrix4& transform) override {
    Record("Sprite::SetTransform");
    m_transform = transform;
    return gfx::kOk;
  }
  gfx::HResult GetTransform(gfx::Matrix4& out) override {
    out = m_transform;
    return gfx::kOk;
  }
  gfx::HResult Draw(gfx::Texture* texture, const gfx::Rect* src, const gfx::Vector3*, const gfx::Vector3* position,
                    std::uint32_t color) override {
    if (Record("Sprite::Draw") || !m_begun) return gfx::kInvalidCall;
    if (m_gpu) {
      SpriteDrawRecord r;
      r.sprite = m_id;
      r.target = m_gpu->CurrentTarget()->id;
      r.texture = FakeImageId(texture);
      r.beginFlags = m_flags;
      r.transform = m_transform;
      if (src) r.src = *src;
      if (position) r.position = *position;
      r.color = color;
      if (m_gpu->recording) m_gpu->spriteDraws.push_back(r);
    }
    return gfx::kOk;
  }

 private:
  bool Record(const char* name) { return m_gpu && m_gpu->Call(name); }

  std::shared_ptr<FakeGpu> m_gpu;
  int m_id = 0;
  bool m_begun = false;
  std::uint32_t m_flags = 0;
  gfx::Matrix4 m_transform = gfx::Matrix4::Identity();
};

class FakeFont : public gfx::Font, public FakeObject {
 public:
  FakeFont(std::shared_ptr<FakeGpu> gpu, gfx::FontDesc desc) : FakeObject(std::move(gpu)), m_desc(std::move(desc)) {
    m_id = m_gpu->nextId++;
  }
  const gfx::FontDesc& Desc() const { return m_desc; }

  std::int32_t DrawTextW(gfx::Sprite* sprite, const char16_t* text, std::int32_t count, gfx::Rect* rect,
                         std::uint32_t format, std::uint32_t color) override {
    if (m_gpu->recording)
      m_gpu->calls.push_back((format & gfx::dt::kCalcRect) ? "Font::DrawTextW(calc)" : "Font::DrawTextW");
    if (text == nullptr || rect == nullptr) return 0;
    std::u16string s = count < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(count));
    const std::int32_t line = m_desc.height != 0 ? std::abs(m_desc.height) : m_gpu->lineHeight;
    const std::int32_t width = static_cast<std::int32_t>(s.size()) * m_gpu->charWidth;
    std::int32_t lines = s.empty() ? 0 : 1;
    std::int32_t right = width;
    if ((format & gfx::dt::kWordBreak) && !(format & gfx::dt::kSingleLine) && rect->right > rect->left) {
      // Wraps at the rectangle's width, a whole code unit at a time.
      const std::int32_t perLine = std::max<std::int32_t>(1, (rect->right - rect->left) / m_gpu->charWidth);
      lines = (static_cast<std::int32_t>(s.size()) + perLine - 1) / perLine;
      right = std::min(width, perLine * m_gpu->charWidth);
    }
    const std::int32_t height = lines * line;
    if (format & gfx::dt::kCalcRect) {
      rect->right = rect->left + right;
      rect->bottom = rect->top + height;
      return height;
    }
    TextDrawRecord r;
    r.font = m_id;
    if (auto* fs = static_cast<FakeSprite*>(sprite)) {
      r.sprite = fs->Id();
      r.spriteBegun = fs->Begun();
      r.beginFlags = fs->BeginFlags();
      r.transform = fs->Transform();
    }
    r.target = m_gpu->CurrentTarget()->id;
    r.text = s;
    r.rect = *rect;
    r.format = format;
    r.color = color;
    if (m_gpu->recording) m_gpu->textDraws.push_back(r);
    return height;
  }

 private:
  gfx::FontDesc m_desc;
  int m_id = 0;
};

}  // namespace belumira::fakes
