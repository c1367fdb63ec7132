// Picture decoding off the drawing thread with GDI+ (BMP, DIB, JPEG, PNG and
// the other formats GDI+ reads). DDS, TGA, HDR, PFM and PPM only D3DX reads:
// their header is checked here and the bytes go to the drawing thread.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <mutex>

#include "layers/layer_platform_win32.h"
#include "base/com_ptr.h"
#include "base/log.h"
#include "base/plugin_error.h"

namespace belumira {

namespace gp = Gdiplus::DllExports;

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool Starts(const std::uint8_t* data, std::size_t size, const char* magic) {
  const std::size_t n = std::strlen(magic);
  return size >= n && std::memcmp(data, magic, n) == 0;
}

bool GdiplusReads(const std::uint8_t* data, std::size_t size) {
  return Starts(data, size, "BM") || Starts(data, size, "\x89PNG") || Starts(data, size, "\xFF\xD8") ||
         Starts(data, size, "GIF8") || Starts(data, size, "II*") || Starts(data, size, "MM");
}

// Reads the next decimal number of a PPM/PFM header, skipping blanks and
// comments; false past `end` or without digits.
bool NextNumber(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& out) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '#')) {
    if (*p == '#')
      while (p < end && *p != '\n') ++p;
    else
      ++p;
  }
  if (p >= end || *p < '0' || *p > '9') return false;
  std::uint64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9' && v < 0x100000000ull) v = v * 10 + (*p++ - '0');
  if (v >= 0x100000000ull) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// The size of a picture only D3DX reads, from its header; false when the
// bytes are not one of those formats.
bool D3dxOnlySize(const std::uint8_t* data, std::size_t size, std::uint32_t& width, std::uint32_t& height) {
  if (Starts(data, size, "DDS ")) {
    if (size < 128) return false;
    height = Le32(data + 12);
    width = Le32(data + 16);
    return true;
  }
  if (size >= 3 && data[0] == 'P' && ((data[1] >= '1' && data[1] <= '6') || data[1] == 'F' || data[1] == 'f')) {
    const std::uint8_t* p = data + 2;
    const std::uint8_t* end = data + (size < 512 ? size : 512);
    return NextNumber(p, end, width) && NextNumber(p, end, height);
  }
  if (Starts(data, size, "#?RADIANCE") || Starts(data, size, "#?RGBE")) {
    // The resolution line: "-Y <height> +X <width>" after the blank line.
    const std::size_t limit = size < 4096 ? size : 4096;
    for (std::size_t i = 0; i + 1 < limit; ++i) {
      if (data[i] == '\n' && data[i + 1] == '\n') {
        const std::uint8_t* p = data + i + 2;
        const std::uint8_t* end = data + limit;
        if (end - p < 4 || (p[0] != '-' && p[0] != '+') || p[1] != 'Y') return false;
        p += 2;
        if (!NextNumber(p, end, height)) return false;
        while (p < end && *p == ' ') ++p;
        if (end - p < 2 || (p[0] != '-' && p[0] != '+') || p[1] != 'X') return false;
        p += 2;
        return NextNumber(p, end, width);
      }
    }
    return false;
  }
  // TGA has no signature: its header has to make sense.
  if (size >= 18) {
    const std::uint8_t mapType = data[1], type = data[2], depth = data[16];
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    if (mapType <= 1 && knownType && knownDepth) {
      width = Le16(data + 12);
      height = Le16(data + 14);
      return true;
    }
  }
  return false;
}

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

class GdiplusPictureDecoder final : public PictureDecoder {
 public:
  ~GdiplusPictureDecoder() override {
    if (m_token != 0) Gdiplus::GdiplusShutdown(m_token);
  }

  DecodedPicture Decode(const std::uint8_t* data, std::size_t size, std::uint32_t width, std::uint32_t height,
                             std::uint32_t colorKey, std::uint32_t maxSize) override {
    if (data == nullptr || size == 0) throw PluginError("Empty picture");
    DecodedPicture picture;
    if (!GdiplusReads(data, size)) {
      std::uint32_t ownWidth = 0, ownHeight = 0;
      if (!D3dxOnlySize(data, size, ownWidth, ownHeight)) throw PluginError("Unknown picture format");
      CheckSize(width != 0 ? width : ownWidth, height != 0 ? height : ownHeight, maxSize);
      picture.width = width;
      picture.height = height;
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
    if (FAILED(CreateStreamOnHGlobal(global, TRUE, &stream))) {
      GlobalFree(global);
      throw PluginError("CreateStreamOnHGlobal failed");
    }
    GdipImage source;
    if (gp::GdipCreateBitmapFromStream(stream.Get(), source.Out()) != Gdiplus::Ok)
      throw PluginError("GdipCreateBitmapFromStream failed");
    UINT ownWidth = 0, ownHeight = 0;
    gp::GdipGetImageWidth(source.Get(), &ownWidth);
    gp::GdipGetImageHeight(source.Get(), &ownHeight);
    const std::uint32_t w = width != 0 ? width : ownWidth;
    const std::uint32_t h = height != 0 ? height : ownHeight;
    CheckSize(w, h, maxSize);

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
      gp::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
      const Gdiplus::Status drawn =
          gp::GdipDrawImageRectI(graphics, source.Get(), 0, 0, static_cast<INT>(w), static_cast<INT>(h));
      gp::GdipDeleteGraphics(graphics);
      if (drawn != Gdiplus::Ok) throw PluginError("GdipDrawImageRectI failed");
      pixelsOf = scaled.Get();
    }

    Gdiplus::GpRect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    Gdiplus::BitmapData locked{};
    if (gp::GdipBitmapLockBits(pixelsOf, &rect, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked) !=
        Gdiplus::Ok)
      throw PluginError("GdipBitmapLockBits failed");
    picture.width = w;
    picture.height = h;
    picture.pixels.resize(static_cast<std::size_t>(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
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
  static void CheckSize(std::uint32_t w, std::uint32_t h, std::uint32_t maxSize) {
    if (w == 0 || h == 0) throw PluginError("Picture without pixels");
    if (w > maxSize || h > maxSize) {
      LOG_LINE_HEX("Picture too large, largest side", w > h ? w : h);
      throw PluginError("Picture too large");
    }
  }

  // GDI+ is started on first use, on a loader thread: never from DllMain.
  void Start() {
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
