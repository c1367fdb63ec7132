#pragma once
// The host's video-effect plug-in interface, declared by us from its binary
// layout. This is the one header that pins the host's ABI; everything the
// plug-in and our harness know about the host goes through it.
//
// Layout assumptions (32-bit Windows, host built with the Microsoft compiler):
//  - every slot is __stdcall and returns a 32-bit result;
//  - the virtual destructor takes ONE vtable slot (slot 3, MSVC's deleting
//    destructor with its flag). g++ would give a C++ virtual destructor two
//    slots and shift every later slot, so no C++ virtual destructor is
//    declared: slot 3 is an ordinary virtual function taking the flag, and
//    the object is destroyed through it;
//  - fields follow the vtable pointer, 4 bytes each.
// Natively (64-bit Linux, unit tests) the same declarations compile with
// native pointer sizes; the offsets are checked only in the 32-bit build.
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VDJ_API __stdcall
#else
#define VDJ_API
#endif

using HostResult = std::int32_t;

constexpr HostResult kHostOk = 0;
constexpr HostResult kHostNotImplemented = static_cast<HostResult>(0x80004001u);     // E_NOTIMPL
constexpr HostResult kHostFail = static_cast<HostResult>(0x80004005u);               // E_FAIL
constexpr HostResult kHostClassNotAvailable = static_cast<HostResult>(0x80040111u);  // CLASS_E_CLASSNOTAVAILABLE

// Opaque platform objects as the host hands them over. On Windows these are
// IDirect3DDevice9*, IDirect3DTexture9*, HINSTANCE, HBITMAP and HWND.
struct HostDevice;
struct HostTexture;
using HostModule = void*;
using HostBitmap = void*;
using HostWindow = void*;

// 16-byte identifier, the layout of a Windows GUID.
struct HostGuid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};

// {2E1480FE-4FF4-4539-90B3-645F5D86F93B}
constexpr HostGuid kPluginClassId = {0x2E1480FE, 0x4FF4, 0x4539, {0x90, 0xB3, 0x64, 0x5F, 0x5D, 0x86, 0xF9, 0x3B}};
// {9AD1E934-31CE-4BE8-B3EE-1E1F1C945510}
constexpr HostGuid kVideoFxInterfaceId = {0x9AD1E934, 0x31CE, 0x4BE8, {0xB3, 0xEE, 0x1E, 0x1F, 0x1C, 0x94, 0x55, 0x10}};

// Filled by the plug-in in DescribePlugin, read by the host.
struct PluginInfo {
  const char* PluginName;
  const char* Author;
  const char* Description;
  HostBitmap Bitmap;
  std::uint32_t Flags;
};

// One vertex of the host's video quad: position | diffuse | one texture
// coordinate set, 24 bytes.
struct HostVertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};
static_assert(sizeof(HostVertex) == 24, "host vertices are 24 bytes apart");

class IVdjPlugin {
 public:
  // slot 0
  virtual HostResult VDJ_API OnHostLoad() { return kHostOk; }
  // slot 1
  virtual HostResult VDJ_API DescribePlugin(PluginInfo* info) { return kHostNotImplemented; }
  // slot 2: destroys the object through slot 3
  virtual HostResult VDJ_API ReleasePlugin() {
    DeletingDestructor(1);
    return kHostOk;
  }
  // slot 3: the host's one-slot deleting destructor. Non-zero flag frees the
  // memory after destruction.
  virtual HostResult VDJ_API DeletingDestructor(std::uint32_t deallocate) = 0;
  // slot 4
  virtual HostResult VDJ_API OnHostParameter(std::int32_t id) { return kHostOk; }
  // slot 5
  virtual HostResult VDJ_API ProvideSettingsWindow(HostWindow* window) { return kHostNotImplemented; }

  // Host callbacks (offsets 4, 8, 12 on 32-bit); never called by the plug-in.
  void* SendCommand = nullptr;
  void* GetInfo = nullptr;
  void* DeclareParameter = nullptr;
  HostModule hInstance = nullptr;  // offset 16
  std::int32_t OutputWidth = 0;    // offset 20
  std::int32_t OutputHeight = 0;   // offset 24

 protected:
  IVdjPlugin() = default;
  ~IVdjPlugin() = default;  // not virtual: see slot 3
};

class IVdjPluginVideoFx : public IVdjPlugin {
 public:
  virtual HostResult VDJ_API OnDXInit() { return kHostOk; }                                             // slot 6
  virtual HostResult VDJ_API OnDXClose() { return kHostOk; }                                            // slot 7
  virtual HostResult VDJ_API OnStartEffect() { return kHostOk; }                                        // slot 8
  virtual HostResult VDJ_API OnStopEffect() { return kHostOk; }                                         // slot 9
  virtual HostResult VDJ_API DrawFrame(HostTexture* texture, HostVertex* vertices) { return kHostOk; }  // slot 10

  HostDevice* D3DDevice = nullptr;  // offset 28
  std::int32_t ImageWidth = 0;      // offset 32
  std::int32_t ImageHeight = 0;     // offset 36

 protected:
  IVdjPluginVideoFx() = default;
  ~IVdjPluginVideoFx() = default;
};

// Number of vtable slots of the video-effect interface.
constexpr int kVideoFxSlotCount = 11;

#if defined(_WIN32) && !defined(_WIN64)
// The exported factory: __stdcall, identifiers by reference.
using DllGetClassObjectFn = HostResult(__stdcall*)(const HostGuid& classId, const HostGuid& interfaceId, void** object);
#endif
