// The harness's own drawing, as the reference the plug-in's DrawFrame is
// measured against in the same run: the host's video quad and N quads of the
// output's size blended over it with a D3DX sprite, the same work the
// layers' sprites do, timed the same way as DrawFrame.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <mmsystem.h>

#include <cstdio>
#include <vector>

#include "base/com_ptr.h"
#include "tools/host/command_registry.h"
#include "tools/host/frame_pacing.h"
#include "tools/host/host_error.h"
#include "tools/host/host_session.h"

namespace belumira {

namespace {

// A half-transparent texture of the output's size, filled once.
ComPtr<IDirect3DTexture9> QuadTexture(IDirect3DDevice9* device, UINT width, UINT height, D3DCOLOR colour) {
  ComPtr<IDirect3DTexture9> texture;
  if (FAILED(device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
    throw HostError("reference: CreateTexture failed");
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) throw HostError("reference: LockRect failed");
  for (UINT y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
    for (UINT x = 0; x < width; ++x) row[x] = colour;
  }
  texture->UnlockRect(0);
  return texture;
}

void Reference(Session& s, const CommandArgs& args) {
  const long count = args.Int(0);
  const long quads = args.Int(1);
  if (count < 1 || count > 100000) throw HostError("N must be 1..100000");
  if (quads < 0 || quads > 16) throw HostError("QUADS must be 0..16");
  s.AllowSeconds(2.0 * static_cast<double>(count) / 60.0 + 5.0);
  HarnessDevice& device = s.Device();
  IDirect3DDevice9* d3d = device.Device();
  ComPtr<IDirect3DSurface9> target;
  D3DSURFACE_DESC desc{};
  if (FAILED(d3d->GetRenderTarget(0, &target)) || FAILED(target->GetDesc(&desc)))
    throw HostError("reference: no render target");
  std::vector<ComPtr<IDirect3DTexture9>> textures;
  for (long i = 0; i < quads; ++i)
    textures.push_back(QuadTexture(d3d, desc.Width, desc.Height, D3DCOLOR_ARGB(0x80, 0x20 * i, 0x40, 0x80)));
  ComPtr<ID3DXSprite> sprite;
  if (quads > 0 && FAILED(D3DXCreateSprite(d3d, &sprite))) throw HostError("reference: D3DXCreateSprite failed");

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
    for (auto& texture : textures) {
      sprite->Begin(D3DXSPRITE_ALPHABLEND);
      sprite->Draw(texture.Get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
      sprite->End();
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
  Say("  harness drew %ld frames of the video and %ld output-sized quads\n", count, quads);
}

const CommandRegistration kCommands[] = {
    CommandRegistration({"reference", "reference N QUADS", 2, 2, Reference}),
};

}  // namespace

}  // namespace belumira
