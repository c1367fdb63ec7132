// Picture decoding off the drawing thread with GDI+ (BMP, DIB, JPEG, PNG and
// the other formats GDI+ reads). DDS, TGA, HDR, PFM and PPM only D3DX reads:
// their header is checked here and the bytes go to the drawing thread.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <mutex>

#include "base/com_ptr.h"
#include "base/log.h"
#include "base/plugin_error.h"
#include "layers/layer_platform_win32.h"
#include "layers/picture_header.h"
#include "layers/picture_limit.h"

namespace belumira {

namespace gp = Gdiplus::DllExports;

namespace {

// Owns one GDI+ bitmap, so every throw in Decode still disposes it. Out() is for one create call
// per object: a second would overwrite the pointer without disposing the first bitmap.
class GdipImage {
 public:
  GdipImage() = default;
  GdipImage(const GdipImage&) = delete;
  GdipImage& operator=(const GdipImage&) = delete;
  ~GdipImage() {
    if (m_p) gp::GdipDisposeImage(m_p);
  }
  Gdiplus::GpBitmap** Out() { return &m_p; }
  Gdiplus::GpBitmap* Get() const { return m_p; }

 private:
  Gdiplus::GpBitmap* m_p = nullptr;
};

// Decode keeps its working data in locals; the GDI+ token is the only shared state, and call_once
// guards its start.
class GdiplusPictureDecoder final : public PictureDecoder {
 public:
  ~GdiplusPictureDecoder() override {
    // The token stays 0 when no picture needed GDI+ or its start failed, so a shutdown pairs only
    // with a start that succeeded.
    if (m_token != 0) Gdiplus::GdiplusShutdown(m_token);
  }

  DecodedPicture Decode(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                        std::uint32_t colorKey, std::uint32_t maxSize) override {
    if (data == nullptr || size == 0) throw PluginError("Empty picture");
    DecodedPicture picture;
    // The bytes choose the path, not a file name. This branch returns before Start, so these
    // formats work without GDI+.
    if (!GdiplusReadsPicture(data, size)) {
      std::uint32_t ownWidth = 0, ownHeight = 0;
      if (!D3dxOnlyPictureSize(data, size, ownWidth, ownHeight)) throw PluginError("Unknown picture format");
      std::uint32_t w = width != 0 ? width : ownWidth, h = height != 0 ? height : ownHeight;
      // Checked before the budget shrinks anything: a side above maxSize is refused, not scaled
      // down to fit.
      CheckSize(w, h, maxSize);
      // The size asked for is passed on, zeros included, unless the budget changes it. A DDS of
      // 8192 x 4096 with no size asked (maxSize 8192) has 33554432 pixels, over the 16777216
      // allowed, so 5792 x 2896 is stored instead of 0 x 0.
      picture.width = width;
      picture.height = height;
      // D3DX makes the texture at this size on the drawing thread.
      if (FitPixelBudget(w, h)) {
        picture.width = w;
        picture.height = h;
      }
      picture.colorKey = colorKey;
      picture.encoded.assign(data, data + size);
      return picture;
    }
    Start();

    // GDI+ reads from a stream; the stream owns its copy of the bytes.
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size);
    if (global == nullptr) throw PluginError("GlobalAlloc failed");
    void* bytes = GlobalLock(global);
    std::memcpy(bytes, data, size);
    GlobalUnlock(global);
    ComPtr<IStream> stream;
    // TRUE hands the memory to the stream, which frees it on its last release. On failure the
    // handle is still ours, hence the GlobalFree before the throw.
    if (FAILED(CreateStreamOnHGlobal(global, TRUE, &stream))) {
      GlobalFree(global);
      throw PluginError("CreateStreamOnHGlobal failed");
    }
    // Declared after the stream, so it is disposed first: GDI+ may go on reading from the stream
    // for as long as the bitmap exists.
    GdipImage source;
    if (gp::GdipCreateBitmapFromStream(stream.Get(), source.Out()) != Gdiplus::Ok)
      throw PluginError("GdipCreateBitmapFromStream failed");
    UINT ownWidth = 0, ownHeight = 0;
    gp::GdipGetImageWidth(source.Get(), &ownWidth);
    gp::GdipGetImageHeight(source.Get(), &ownHeight);
    // Each side falls back on its own, without keeping the aspect: 256 x 0 asked of a 1024 x 512
    // picture gives 256 x 512.
    std::uint32_t w = width != 0 ? width : ownWidth;
    std::uint32_t h = height != 0 ? height : ownHeight;
    CheckSize(w, h, maxSize);
    FitPixelBudget(w, h);

    GdipImage scaled;
    Gdiplus::GpBitmap* pixelsOf = source.Get();
    if (w != ownWidth || h != ownHeight) {
      if (gp::GdipCreateBitmapFromScan0(static_cast<INT>(w), static_cast<INT>(h), 0, PixelFormat32bppARGB, nullptr,
                                        scaled.Out()) != Gdiplus::Ok)
        throw PluginError("GdipCreateBitmapFromScan0 failed");
      Gdiplus::GpGraphics* graphics = nullptr;
      if (gp::GdipGetImageGraphicsContext(scaled.Get(), &graphics) != Gdiplus::Ok)
        throw PluginError("GdipGetImageGraphicsContext failed");
      gp::GdipSetInterpolationMode(graphics, Gdiplus::InterpolationModeHighQualityBilinear);
      // The half-pixel offset lines up source and target pixel centres, so scaling does not shift
      // the picture towards a corner.
      gp::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
      const Gdiplus::Status drawn =
          gp::GdipDrawImageRectI(graphics, source.Get(), 0, 0, static_cast<INT>(w), static_cast<INT>(h));
      // Deleted before the status is looked at, so a failed draw does not leak the graphics
      // object.
      gp::GdipDeleteGraphics(graphics);
      if (drawn != Gdiplus::Ok) throw PluginError("GdipDrawImageRectI failed");
      pixelsOf = scaled.Get();
    }

    Gdiplus::GpRect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    Gdiplus::BitmapData locked{};
    // Asking for 32bppARGB makes GDI+ convert whatever format the source has. Each pixel then
    // reads as 0xAARRGGBB, the layout of colorKey.
    if (gp::GdipBitmapLockBits(pixelsOf, &rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked) !=
        Gdiplus::Ok)
      throw PluginError("GdipBitmapLockBits failed");
    picture.width = w;
    picture.height = h;
    picture.pixels.resize(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
      // Stride is the distance between rows and need not equal w * 4, so rows are copied one by
      // one into the tightly packed result.
      const auto* row = static_cast<const std::uint8_t*>(locked.Scan0) + static_cast<std::ptrdiff_t>(locked.Stride) * y;
      std::memcpy(picture.pixels.data() + static_cast<std::size_t>(w) * y, row, static_cast<std::size_t>(w) * 4);
    }
    gp::GdipBitmapUnlockBits(pixelsOf, &locked);
    // D3DX's colour-key rule: exactly the key's ARGB becomes transparent black.
    if (colorKey != 0)
      for (std::uint32_t& p : picture.pixels)
        if (p == colorKey) p = 0;
    return picture;
  }

 private:
  // Zero sides are refused first, as PictureFits only looks at the upper limit and would accept
  // them.
  static void CheckSize(std::uint32_t w, std::uint32_t h, std::uint32_t maxSize) {
    if (w == 0 || h == 0) throw PluginError("Picture without pixels");
    if (!PictureFits(w, h, maxSize)) throw PluginError("Picture too large");
  }

  // GDI+ is started on first use, on a loader thread: never from DllMain.
  void Start() {
    // A second thread waits here until the first has finished the start. A failed start is not
    // tried again: the token stays 0 and every later call throws below.
    std::call_once(m_started, [this] {
      Gdiplus::GdiplusStartupInput input;
      if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) m_token = 0;
    });
    if (m_token == 0) throw PluginError("GdiplusStartup failed");
  }

  std::once_flag m_started;
  ULONG_PTR m_token = 0;
};

}  // namespace

std::shared_ptr<PictureDecoder> MakeGdiplusPictureDecoder() { return std::make_shared<GdiplusPictureDecoder>(); }

}  // namespace belumira
