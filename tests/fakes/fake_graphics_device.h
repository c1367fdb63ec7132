/*
 * Answers the graphics interface from memory: the create calls hand out fakes that share one
 * FakeGpu, and clears, draws and target changes are recorded there. Calls that go through
 * gpu->Call are logged and can be made to fail by name; those that push their name straight into
 * calls ignore that injection. The back buffer comes into being at the first target query or clear
 * and takes the viewport's size at that moment, so a test that wants another size sets viewport
 * before then.
 */
#pragma once
// A graphics device that records what the plug-in asked of it, so a whole
// frame runs headless.
#include <string>
#include <vector>

#include "fakes/fake_gpu_objects.h"
#include "graphics/graphics_device.h"

namespace belumira::fakes {

// calls is a reference into the FakeGpu that gpu creates, so gpu has to be declared before it.
// Pointing gpu at another FakeGpu later would not move calls along with it.
class FakeGraphicsDevice : public gfx::GraphicsDevice {
 public:
  gfx::Viewport viewport{0, 0, 800, 600, 0.0f, 1.0f};
  bool viewportFails = false;
  bool spriteFails = false;
  bool multithreaded = false;
  gfx::Matrix4 view = gfx::Matrix4::Identity();
  gfx::Matrix4 projection = gfx::Matrix4::Identity();
  // What textures, sprites and fonts recorded; shared with them.
  std::shared_ptr<FakeGpu> gpu = std::make_shared<FakeGpu>();
  // One entry per call, in order: "SetHostTexture", "DrawVideoQuad", ...
  std::vector<std::string>& calls = gpu->calls;
  // These two keep only the address last passed in. They own nothing, so the object behind them
  // may be gone by the time a test looks; comparing addresses is what they are good for.
  HostTexture* lastTexture = nullptr;
  const HostVertex* lastVertices = nullptr;
  // Set by the test so it can see the device after the plug-in dropped it.
  bool* destroyed = nullptr;

  ~FakeGraphicsDevice() override {
    if (destroyed) *destroyed = true;
  }

  bool GetViewport(gfx::Viewport& out) override {
    calls.push_back("GetViewport");
    // The call is already logged here, and out stays untouched on failure.
    if (viewportFails) return false;
    out = viewport;
    return true;
  }
  gfx::Matrix4 GetTransform(gfx::TransformKind kind) override {
    // Reads are not logged, so they do not show up in a test's expected call list. Every kind
    // other than View is answered with the projection.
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
    // Two names can be logged for one sprite: "CreateSprite" first, then "D3DXCreateSprite"
    // through Fails. With spriteFails set the second is skipped, because the condition stops at
    // its first true part.
    if (spriteFails || Fails("D3DXCreateSprite")) return nullptr;
    return std::make_unique<FakeSprite>(gpu);
  }
  bool IsMultithreaded() override { return multithreaded; }

  // --- Textures, render targets, sprites, fonts, states (ticker, layers) ---
  gfx::HResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                             gfx::Format format, gfx::Pool pool, std::unique_ptr<gfx::Texture>& out) override {
    // Call stands first so that a request with a zero size is still logged and counted before it
    // is refused.
    if (gpu->Call("CreateTexture") || width == 0 || height == 0) return gfx::kInvalidCall;
    // The size is kept exactly as asked, unlike in D3DXCreateTexture. Asking for 0 levels records
    // one level, not a full mip chain.
    out = std::make_unique<FakeTexture>(
        gpu, gpu->NewImage("CreateTexture", width, height, levels ? levels : 1, usage, format, pool));
    return gfx::kOk;
  }
  gfx::HResult D3DXCreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                 gfx::Format format, gfx::Pool pool, std::unique_ptr<gfx::Texture>& out) override {
    if (gpu->Call("D3DXCreateTexture") || width == 0 || height == 0) return gfx::kInvalidCall;
    // On a device limited to powers of two, a request for 100 x 60 gives a 128 x 64 texture, so
    // callers have to read the real size back from the level description.
    out = std::make_unique<FakeTexture>(
        gpu, gpu->NewImage("D3DXCreateTexture", RoundForDevice(width), RoundForDevice(height), levels ? levels : 1,
                           usage, format, pool));
    return gfx::kOk;
  }
  gfx::HResult D3DXCreateTextureFromFileExW(const char16_t* path, const gfx::TextureLoadDesc& d,
                                            gfx::ImageInfo* srcInfo, std::unique_ptr<gfx::Texture>& out) override {
    if (gpu->Call("D3DXCreateTextureFromFileExW")) return gfx::kFail;
    // A null path is treated like a file that does not exist.
    auto it = path ? gpu->files.find(path) : gpu->files.end();
    if (it == gpu->files.end()) return kFileNotFound;
    return LoadTexture("D3DXCreateTextureFromFileExW", it->second, d, srcInfo, out);
  }
  gfx::HResult D3DXCreateTextureFromFileInMemoryEx(const void* data, std::uint32_t size, const gfx::TextureLoadDesc& d,
                                                   gfx::ImageInfo* srcInfo,
                                                   std::unique_ptr<gfx::Texture>& out) override {
    // An injected failure gives the same result as missing or empty data.
    if (gpu->Call("D3DXCreateTextureFromFileInMemoryEx") || data == nullptr || size == 0) return kInvalidData;
    return LoadTexture("D3DXCreateTextureFromFileInMemoryEx", gpu->memoryPicture, d, srcInfo, out);
  }
  gfx::HResult D3DXCreateFontW(const gfx::FontDesc& desc, std::unique_ptr<gfx::Font>& out) override {
    // Noted before the failure check, so fontsCreated also holds the requests that were refused.
    gpu->fontsCreated.push_back(desc);
    if (gpu->Call("D3DXCreateFontW")) return gfx::kFail;
    out = std::make_unique<FakeFont>(gpu, desc);
    return gfx::kOk;
  }
  gfx::HResult GetRenderTarget(std::uint32_t index, std::unique_ptr<gfx::Surface>& out) override {
    // Has to come before CurrentTarget, which makes the back buffer from the size stored in gpu.
    SyncBackBuffer();
    if (gpu->Call("GetRenderTarget") || index != 0) return gfx::kInvalidCall;
    out = std::make_unique<FakeSurface>(gpu, gpu->CurrentTarget());
    return gfx::kOk;
  }
  gfx::HResult SetRenderTarget(std::uint32_t index, gfx::Surface* surface) override {
    if (gpu->Call("SetRenderTarget") || index != 0 || surface == nullptr) return gfx::kInvalidCall;
    // Holds on to the image, not the surface, so the caller may free the surface right after this
    // call. The cast relies on the surface being one of this device's own.
    gpu->renderTarget = static_cast<FakeSurface*>(surface)->Image();
    const auto& d = gpu->renderTarget->desc;
    viewport = gfx::Viewport{0, 0, d.width, d.height, 0.0f, 1.0f};  // as Direct3D resets it
    return gfx::kOk;
  }
  gfx::HResult SetViewport(const gfx::Viewport& v) override {
    calls.push_back("SetViewport");
    viewport = v;
    return gfx::kOk;
  }
  gfx::HResult Clear(std::uint32_t flags, std::uint32_t color, float, std::uint32_t) override {
    SyncBackBuffer();
    if (gpu->Call("Clear")) return gfx::kInvalidCall;
    auto target = gpu->CurrentTarget();
    gpu->clears.push_back(ClearRecord{target->id, flags, color, std::nullopt});
    // Only a clear that includes the colour target changes the remembered colour; a clear of other
    // buffers alone is recorded but leaves it.
    if (flags & gfx::clear::kTarget) target->lastClearColor = color;
    return gfx::kOk;
  }
  gfx::HResult ClearRect(const gfx::Rect& rect, std::uint32_t flags, std::uint32_t color, float,
                         std::uint32_t) override {
    SyncBackBuffer();
    if (gpu->Call("ClearRect")) return gfx::kInvalidCall;
    auto target = gpu->CurrentTarget();
    // lastClearColor is left alone, since the rectangle may cover just part of the target.
    gpu->clears.push_back(ClearRecord{target->id, flags, color, rect});
    return gfx::kOk;
  }
  gfx::HResult SetTexture(std::uint32_t, gfx::Texture* texture) override {
    calls.push_back("SetTexture");
    // Keeps the image id, not the pointer, so it can still be read after the texture is freed.
    lastOwnTexture = FakeImageId(texture);
    return gfx::kOk;
  }
  gfx::HResult GetDeviceCaps(gfx::DeviceCaps& out) override {
    if (gpu->Call("GetDeviceCaps")) return gfx::kInvalidCall;
    out = gpu->caps;
    return gfx::kOk;
  }
  gfx::HResult GetDisplayModeFormat(gfx::Format& out) override {
    // The injected name is "GetDisplayMode", not the method's own name; a test has to use that one
    // to make this fail.
    if (gpu->Call("GetDisplayMode")) return gfx::kInvalidCall;
    out = gpu->displayFormat;
    return gfx::kOk;
  }

  // The texture last bound with SetTexture (image id, 0 for none).
  int lastOwnTexture = 0;

  static constexpr gfx::HResult kFileNotFound = static_cast<gfx::HResult>(0x80070002u);
  static constexpr gfx::HResult kInvalidData = static_cast<gfx::HResult>(0x88760B59u);  // D3DXERR_INVALIDDATA

 private:
  // More than a query: it logs the call and advances the count that failOnCall compares with, so
  // use it once per call.
  bool Fails(const char* name) { return gpu->Call(name); }
  void SyncBackBuffer() {
    // The size is fixed once the back buffer exists. Without this, the viewport that
    // SetRenderTarget resets to a small texture's size would overwrite it.
    if (gpu->backBuffer) return;
    gpu->backBufferWidth = viewport.width;
    gpu->backBufferHeight = viewport.height;
  }

  // D3DX rounds up to powers of two when the device asks for them.
  std::uint32_t RoundForDevice(std::uint32_t n) const {
    // Conditional support for other sizes is enough to keep the size as asked; rounding needs
    // kPow2 without it.
    const bool pow2 = (gpu->caps.textureCaps & gfx::texcaps::kPow2) != 0 &&
                      (gpu->caps.textureCaps & gfx::texcaps::kNonPow2Conditional) == 0;
    return pow2 ? RoundUpPow2(n) : n;
  }
  static std::uint32_t RoundUpPow2(std::uint32_t n) {
    // Gives the smallest power of two not below n: 100 becomes 128, 128 stays 128, and 0 becomes
    // 1.
    std::uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
  }

  gfx::HResult LoadTexture(const char* by, const gfx::ImageInfo& info, const gfx::TextureLoadDesc& d,
                           gfx::ImageInfo* srcInfo, std::unique_ptr<gfx::Texture>& out) {
    // D3DX_DEFAULT sizes come from the picture, rounded up to powers of two;
    // D3DX_DEFAULT_NONPOW2 and 0 keep the picture's size.
    auto size = [](std::uint32_t asked, std::uint32_t own) {
      // For a picture 100 wide, the default gives 128, the non-power-of-two default or 0 gives
      // 100, and an asked 50 gives 50. The device's caps play no part here.
      if (asked == gfx::kD3DXDefault) return RoundUpPow2(own);
      if (asked == gfx::kD3DXDefaultNonPow2 || asked == 0) return own;
      return asked;
    };
    const gfx::Format format =
        (d.format == gfx::Format::Unknown || d.format == gfx::Format::FromFile) ? info.format : d.format;
    out = std::make_unique<FakeTexture>(
        gpu, gpu->NewImage(by, size(d.width, info.width), size(d.height, info.height), 1, d.usage, format, d.pool));
    // Reports the picture's own size, not the texture's: a 100 x 60 file says 100 x 60 even when
    // its texture is 128 x 64.
    if (srcInfo) *srcInfo = info;
    return gfx::kOk;
  }
};

}  // namespace belumira::fakes
