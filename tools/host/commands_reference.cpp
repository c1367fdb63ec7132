// The harness's own drawing, as the reference the plug-in's DrawFrame is
// measured against in the same run: the host's video quad and a quad for
// each layer of the section, at the layer's place and size, blended over it
// with a D3DX sprite as the layers' sprites are, the movie's texture filled
// every frame as its copy is; timed the same way as DrawFrame.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/com_ptr.h"
#include "tools/host/command_registry.h"
#include "tools/host/frame_pacing.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"

namespace belumira {

namespace {

// One quad of a reference section: where a layer draws on the output, and
// whether its texture is filled anew every frame (the movie layer's copy).
struct ReferenceQuad {
  RECT rect{};
  bool upload = false;
};

// "full" or "X,Y,W,H" in output pixels, either with "/upload".
ReferenceQuad ParseQuad(const std::string& word, UINT width, UINT height) {
  ReferenceQuad quad;
  std::string place = word;
  const std::size_t slash = word.find('/');
  if (slash != std::string::npos) {
    if (word.substr(slash + 1) != "upload") throw HostError("reference: unknown quad flag in " + word);
    quad.upload = true;
    place = word.substr(0, slash);
  }
  if (place == "full") {
    quad.rect = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    return quad;
  }
  long x = 0, y = 0, w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(place.c_str(), "%ld,%ld,%ld,%ld%c", &x, &y, &w, &h, &tail) != 4 || x < 0 || y < 0 || w < 1 || h < 1 ||
      x + w > static_cast<long>(width) || y + h > static_cast<long>(height))
    throw HostError("reference: a quad is full or X,Y,W,H inside the output, not " + word);
  quad.rect = RECT{x, y, x + w, y + h};
  return quad;
}

// A half-transparent texture of the output's size, filled once, in the
// pool and usage of the layer it stands for: managed for a picture,
// dynamic for one filled every frame.
ComPtr<IDirect3DTexture9> QuadTexture(IDirect3DDevice9* device, UINT width, UINT height, D3DCOLOR colour,
                                      bool dynamic) {
  ComPtr<IDirect3DTexture9> texture;
  if (FAILED(device->CreateTexture(width, height, 1, dynamic ? D3DUSAGE_DYNAMIC : 0, D3DFMT_A8R8G8B8,
                                   dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr)))
    throw HostError("reference: CreateTexture failed");
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, dynamic ? D3DLOCK_DISCARD : 0)))
    throw HostError("reference: LockRect failed");
  for (UINT y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (UINT x = 0; x < width; ++x) row[x] = colour;
  }
  texture->UnlockRect(0);
  return texture;
}

// A quad's textures: one, or for an uploaded quad two taking turns, as the
// movie layer does, so the frame draws the one filled the frame before.
struct QuadTextures {
  ReferenceQuad quad;
  ComPtr<IDirect3DTexture9> shown, next;
};

// What a host plug-in showing a window copy must do each frame: the copy's
// bytes into the texture it draws next frame (the copy itself is off the
// drawing thread, as the movie layer's is).
void Upload(IDirect3DTexture9* texture, const std::vector<std::uint32_t>& pixels, UINT width, UINT height) {
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD))) throw HostError("reference: LockRect failed");
  for (UINT y = 0; y < height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, pixels.data() + y * width, width * 4u);
  texture->UnlockRect(0);
}

void Reference(Session& s, const CommandArgs& args) {
  const long count = args.Int(0);
  if (count < 1 || count > 100000) throw HostError("N must be 1..100000");
  s.AllowSeconds(2.0 * static_cast<double>(count) / 60.0 + 5.0);
  HarnessDevice& device = s.Device();
  IDirect3DDevice9* d3d = device.Device();
  ComPtr<IDirect3DSurface9> target;
  D3DSURFACE_DESC desc{};
  if (FAILED(d3d->GetRenderTarget(0, &target)) || FAILED(target->GetDesc(&desc)))
    throw HostError("reference: no render target");
  std::vector<QuadTextures> quads;
  bool anyUpload = false;
  for (std::size_t i = 1; i < args.Count(); ++i) {
    QuadTextures q;
    q.quad = ParseQuad(args.Str(i), desc.Width, desc.Height);
    const D3DCOLOR colour = D3DCOLOR_ARGB(0x80, 0x20 * static_cast<int>(i), 0x40, 0x80);
    q.shown = QuadTexture(d3d, desc.Width, desc.Height, colour, q.quad.upload);
    if (q.quad.upload) q.next = QuadTexture(d3d, desc.Width, desc.Height, colour, true);
    anyUpload = anyUpload || q.quad.upload;
    quads.push_back(std::move(q));
  }
  // The window copy's pixels, made once: an opaque pattern.
  std::vector<std::uint32_t> pixels;
  if (anyUpload) {
    pixels.resize(static_cast<std::size_t>(desc.Width) * desc.Height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
  }
  ComPtr<ID3DXSprite> sprite;
  if (!quads.empty() && FAILED(D3DXCreateSprite(d3d, &sprite))) throw HostError("reference: D3DXCreateSprite failed");

  timeBeginPeriod(1);
  const std::int64_t frequency = TicksPerSecond();
  const std::int64_t start = Ticks();
  for (long i = 0; i < count; ++i) {
    s.Window().PumpMessages();
    device.UpdateVideo(s.m_nextFrame);
    device.BeginFrame();
    const std::int64_t t0 = Ticks();
    d3d->SetTexture(0, device.VideoTexture());
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, device.Quad(), sizeof(HostVertex));
    for (auto& q : quads) {
      const D3DXVECTOR3 at(static_cast<float>(q.quad.rect.left), static_cast<float>(q.quad.rect.top), 0.0f);
      sprite->Begin(D3DXSPRITE_ALPHABLEND);
      sprite->Draw(q.shown.Get(), &q.quad.rect, nullptr, &at, 0xFFFFFFFF);
      sprite->End();
    }
    // Last, as the movie layer does: the newest copy for the next frame.
    for (auto& q : quads) {
      if (!q.quad.upload) continue;
      Upload(q.next.Get(), pixels, desc.Width, desc.Height);
      std::swap(q.shown, q.next);
    }
    const std::int64_t t1 = Ticks();
    device.EndFrame();
    s.m_timing.Add(static_cast<double>(t1 - t0) * 1e6 / static_cast<double>(frequency));
    if (s.m_waitFrames) {
      device.WaitForGpu();
      s.m_wholeTiming.Add(static_cast<double>(Ticks() - t0) * 1e6 / static_cast<double>(frequency));
    }
    ++s.m_nextFrame;
    const std::int64_t due =
        start + static_cast<std::int64_t>(static_cast<double>(i + 1) * static_cast<double>(frequency) / 60.0);
    const std::int64_t wait = due - Ticks();
    if (wait * 1000 > frequency) Sleep(static_cast<DWORD>(wait * 1000 / frequency));
  }
  timeEndPeriod(1);
  Say("  harness drew %ld frames of the video and %zu quads\n", count, quads.size());
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"reference", "reference N [QUAD...]", 1, 17, Reference}),
};

}  // namespace

}  // namespace belumira
