#pragma once
// The host's side of Direct3D 9: a windowed HAL device with software vertex
// processing (not thread-safe, as the host makes it), the generated video
// texture, the host's video quad and the back-buffer snapshots.
#include <d3d9.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/com_ptr.h"
#include "base/vdj_plugin_interface.h"
#include "tools/host/snapshot.h"

namespace belumira {

class HarnessDevice {
 public:
  // Clear colour of every frame: opaque magenta, so "nothing drawn" shows.
  static constexpr D3DCOLOR kClearColour = D3DCOLOR_XRGB(0xFF, 0x00, 0xFF);

  HarnessDevice(HWND window, int width, int height, int videoWidth, int videoHeight);
  HarnessDevice(const HarnessDevice&) = delete;
  HarnessDevice& operator=(const HarnessDevice&) = delete;

  IDirect3DDevice9* Device() const { return m_device.Get(); }
  IDirect3DTexture9* VideoTexture() const { return m_video.Get(); }
  HostVertex* Quad() { return m_quad; }

  // Draws the test picture of `frame` into the video texture.
  void UpdateVideo(std::uint64_t frame);
  // Clear, BeginScene and the host's drawing state for the video quad.
  void BeginFrame();
  void EndFrame();
  // Until the device has done everything queued so far (an event query
  // after Present): the end of the whole frame, as the screen gets it.
  void WaitForGpu();
  // Copies the back buffer to system memory and writes it as a PNG.
  Snapshot TakeSnapshot(const std::wstring& pngPath, const std::string& name, std::uint64_t frame);
  // The same copy, without the PNG (checks that look at many frames).
  Snapshot ReadBack(std::uint64_t frame);
  // Writes 0x00RRGGBB pixels (rows packed, top-down) as a PNG.
  void SavePixels(const std::wstring& pngPath, int width, int height, const std::vector<std::uint32_t>& pixels);
  // Frees the video texture (it holds a reference on the device).
  void ReleaseVideo() { m_video.Reset(); }
  // References on the device besides ours.
  unsigned long OtherReferences() const;

 private:
  void BuildQuad();
  ComPtr<IDirect3DSurface9> CopyBackBuffer(D3DSURFACE_DESC& desc);
  static Snapshot Pixels(IDirect3DSurface9* copy, const D3DSURFACE_DESC& desc, const std::string& name,
                         std::uint64_t frame);

  int m_width;
  int m_height;
  int m_videoWidth;
  int m_videoHeight;
  ComPtr<IDirect3D9> m_d3d;
  ComPtr<IDirect3DDevice9> m_device;
  ComPtr<IDirect3DTexture9> m_video;
  ComPtr<IDirect3DQuery9> m_done;  // made at the first WaitForGpu
  HostVertex m_quad[4] = {};
};

}  // namespace belumira
