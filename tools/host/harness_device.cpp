/*
 * Creates the device, video texture and quad, then serves one frame at a time: the picture is
 * written into the texture, BeginFrame clears the target and opens the scene, the caller draws,
 * and EndFrame closes the scene and presents it. Snapshots read the back buffer through a
 * system-memory copy, which becomes packed pixels and, for TakeSnapshot, a PNG as well. A failure
 * in a call that goes through Check ends in a HostError naming that call.
 */
#include "tools/host/harness_device.h"

#include <d3dx9.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/host/host_error.h"
#include "tools/host/test_picture.h"

namespace belumira {

namespace {
std::string HrText(const char* call, HRESULT hr) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s failed: 0x%08lX", call, static_cast<unsigned long>(hr));
  return buf;
}

// Only failure codes throw. A success code such as S_FALSE passes, so a caller that must tell it
// from S_OK has to compare for itself.
void Check(HRESULT hr, const char* call) {
  if (FAILED(hr)) throw HostError(HrText(call, hr));
}

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
}  // namespace

HarnessDevice::HarnessDevice(HWND window, int width, int height, int videoWidth, int videoHeight)
    : m_width(width),
      m_height(height),
      m_videoWidth(videoWidth),
      m_videoHeight(videoHeight),
      m_d3d(Direct3DCreate9(D3D_SDK_VERSION)) {
  if (!m_d3d) throw HostError("Direct3DCreate9 failed");
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = static_cast<UINT>(width);
  pp.BackBufferHeight = static_cast<UINT>(height);
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  // COPY keeps the back buffer as drawn after Present, so a snapshot taken
  // after the frame shows that frame.
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.hDeviceWindow = window;
  pp.Windowed = TRUE;
  // Present does not wait for the vertical retrace, so the frame rate is left to the caller's
  // pacing.
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  Check(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                            &m_device),
        "IDirect3D9::CreateDevice");
  // One mip level in the managed pool, which the CPU can lock for each new picture.
  Check(m_device->CreateTexture(static_cast<UINT>(videoWidth), static_cast<UINT>(videoHeight), 1, 0, D3DFMT_X8R8G8B8,
                                D3DPOOL_MANAGED, &m_video, nullptr),
        "IDirect3DDevice9::CreateTexture (video)");
  BuildQuad();
}

void HarnessDevice::BuildQuad() {
  // Clip-space corners with identity transforms, moved up-left by half a
  // pixel: D3D9 samples pixel centres at integer positions, so without the
  // shift each texel would straddle two pixels.
  const float dx = 1.0f / static_cast<float>(m_width);
  // Clip space is 2 units across, so at width 1280 a pixel is 2/1280 and half a pixel is 1/1280.
  const float dy = 1.0f / static_cast<float>(m_height);
  const DWORD white = D3DCOLOR_ARGB(0xFF, 0xFF, 0xFF, 0xFF);
  m_quad[0] = HostVertex{-1.0f - dx, 1.0f + dy, 0.5f, white, 0.0f, 0.0f};
  m_quad[1] = HostVertex{1.0f - dx, 1.0f + dy, 0.5f, white, 1.0f, 0.0f};
  m_quad[2] = HostVertex{-1.0f - dx, -1.0f + dy, 0.5f, white, 0.0f, 1.0f};
  m_quad[3] = HostVertex{1.0f - dx, -1.0f + dy, 0.5f, white, 1.0f, 1.0f};
}

void HarnessDevice::UpdateVideo(std::uint64_t frame) {
  // The texture is gone after ReleaseVideo.
  if (!m_video) throw HostError("no video texture");
  D3DLOCKED_RECT locked{};
  Check(m_video->LockRect(0, &locked, nullptr, 0), "IDirect3DTexture9::LockRect (video)");
  // Pitch is in bytes and may exceed the visible row; Fill gets it in 4-byte pixels.
  testpicture::Fill(static_cast<std::uint32_t*>(locked.pBits), locked.Pitch / 4, m_videoWidth, m_videoHeight, frame);
  m_video->UnlockRect(0);
}

void HarnessDevice::BeginFrame() {
  // Only the colour target is cleared, as the device was made without a depth buffer.
  Check(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0), "IDirect3DDevice9::Clear");
  Check(m_device->BeginScene(), "IDirect3DDevice9::BeginScene");
  // The host's state for its video quad: untransformed, unlit, textured.
  m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // Texture times vertex colour: the quad's white vertices leave the picture's colours unchanged.
  m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  m_device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  m_device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  m_device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  // Must match the order in which BuildQuad fills a vertex: position, colour, one pair of texture
  // coordinates.
  m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  m_device->SetTransform(D3DTS_WORLD, &kIdentity);
  m_device->SetTransform(D3DTS_VIEW, &kIdentity);
  m_device->SetTransform(D3DTS_PROJECTION, &kIdentity);
}

void HarnessDevice::EndFrame() {
  Check(m_device->EndScene(), "IDirect3DDevice9::EndScene");
  Check(m_device->Present(nullptr, nullptr, nullptr, nullptr), "IDirect3DDevice9::Present");
}

void HarnessDevice::WaitForGpu() {
  // The query is created once and issued again for each wait.
  if (!m_done) Check(m_device->CreateQuery(D3DQUERYTYPE_EVENT, &m_done), "IDirect3DDevice9::CreateQuery");
  Check(m_done->Issue(D3DISSUE_END), "IDirect3DQuery9::Issue");
  // Polled without yielding: on a loaded machine a yield can cost more than
  // the frame itself.
  HRESULT hr;
  // S_FALSE means the device has not reached the event yet. The flush flag pushes queued commands
  // out; without it the event might never be reached. An error code also leaves the loop and
  // throws below.
  while ((hr = m_done->GetData(nullptr, 0, D3DGETDATA_FLUSH)) == S_FALSE) {
  }
  Check(hr, "IDirect3DQuery9::GetData");
}

ComPtr<IDirect3DSurface9> HarnessDevice::CopyBackBuffer(D3DSURFACE_DESC& desc) {
  ComPtr<IDirect3DSurface9> target;
  Check(m_device->GetRenderTarget(0, &target), "IDirect3DDevice9::GetRenderTarget");
  Check(target->GetDesc(&desc), "IDirect3DSurface9::GetDesc");
  ComPtr<IDirect3DSurface9> copy;
  // GetRenderTargetData needs a system-memory surface of the same size and format as the target,
  // hence the values from `desc`, which the caller gets back too.
  Check(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr),
        "IDirect3DDevice9::CreateOffscreenPlainSurface");
  Check(m_device->GetRenderTargetData(target.Get(), copy.Get()), "IDirect3DDevice9::GetRenderTargetData");
  return copy;
}

Snapshot HarnessDevice::TakeSnapshot(const std::wstring& pngPath, const std::string& name, std::uint64_t frame) {
  D3DSURFACE_DESC desc{};
  const ComPtr<IDirect3DSurface9> copy = CopyBackBuffer(desc);
  Check(D3DXSaveSurfaceToFileW(pngPath.c_str(), D3DXIFF_PNG, copy.Get(), nullptr, nullptr), "D3DXSaveSurfaceToFileW");
  return Pixels(copy.Get(), desc, name, frame);
}

Snapshot HarnessDevice::ReadBack(std::uint64_t frame) {
  D3DSURFACE_DESC desc{};
  const ComPtr<IDirect3DSurface9> copy = CopyBackBuffer(desc);
  return Pixels(copy.Get(), desc, "back buffer", frame);
}

Snapshot HarnessDevice::Pixels(IDirect3DSurface9* copy, const D3DSURFACE_DESC& desc, const std::string& name,
                               std::uint64_t frame) {
  D3DLOCKED_RECT locked{};
  Check(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), "IDirect3DSurface9::LockRect (snapshot)");
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(desc.Width) * desc.Height);
  // Rows are copied one by one because Pitch may be larger than Width * 4. The result is packed,
  // so pixel (x, y) is at index y * Width + x.
  for (UINT y = 0; y < desc.Height; ++y)
    std::memcpy(&pixels[static_cast<std::size_t>(y) * desc.Width],
                static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, desc.Width * 4u);
  copy->UnlockRect();
  return Snapshot(name, static_cast<int>(desc.Width), static_cast<int>(desc.Height), std::move(pixels), frame);
}

unsigned long HarnessDevice::OtherReferences() const {
  // The count is only available as Release's return value, so a reference is added and dropped
  // again. With two outside references the count goes 3, 4, 3 and the result is 2.
  m_device->AddRef();
  return m_device->Release() - 1;
}

void HarnessDevice::SavePixels(const std::wstring& pngPath, int width, int height,
                               const std::vector<std::uint32_t>& pixels) {
  ComPtr<IDirect3DSurface9> surface;
  Check(m_device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_X8R8G8B8,
                                              D3DPOOL_SYSTEMMEM, &surface, nullptr),
        "IDirect3DDevice9::CreateOffscreenPlainSurface (screenshot)");
  D3DLOCKED_RECT locked{};
  Check(surface->LockRect(&locked, nullptr, 0), "IDirect3DSurface9::LockRect (screenshot)");
  // The reverse of Pixels: packed rows are spread out to the surface's pitch. `pixels` must hold
  // at least width * height values.
  for (int y = 0; y < height; ++y)
    std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &pixels[static_cast<std::size_t>(y) * width],
                static_cast<std::size_t>(width) * 4u);
  surface->UnlockRect();
  Check(D3DXSaveSurfaceToFileW(pngPath.c_str(), D3DXIFF_PNG, surface.Get(), nullptr, nullptr),
        "D3DXSaveSurfaceToFileW (screenshot)");
}

}  // namespace belumira
