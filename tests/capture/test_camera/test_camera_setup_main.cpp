// Registers the test camera in this Wine prefix (or Windows machine), the way
// a camera driver's filter appears to DirectShow:
//
//   belumira_test_camera_setup.exe install [WxH [RATE]]
//   belumira_test_camera_setup.exe uninstall
//
// install: the in-process server keys of the filter DLL beside this program
// (binding a device's moniker creates its filter through them), the picture
// size and rate for the filter, and three entries in the video input
// category through IFilterMapper2::RegisterFilter: two named "Belumira Test
// Camera" and one whose friendly name is then removed, so the device list
// has a duplicate name and a device to leave out. Test code only.
#include <windows.h>
#include <dshow.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/capture/test_camera/test_camera_config.h"

namespace belumira::testcamera {
namespace {

// Writes registry entries and calls the DirectShow filter mapper so that a filter DLL is listed as
// a video input device, or takes all of that away again. wmain starts COM before either command,
// since both go through the mapper, and checks size and rate before Install writes anything.
// Install goes from the server keys to the settings, then the device entries, and last strips one
// entry's name. The instance names are shared state: Uninstall finds the entries only by the same
// strings Install used, and the third one is picked by its index.
constexpr const wchar_t* kInstances[] = {L"Belumira Test Camera 1", L"Belumira Test Camera 2",
                                         L"Belumira Test Camera nameless"};
// Text form of CLSID_VideoInputDeviceCategory, needed to build a registry path; the two must name
// the same category.
constexpr const wchar_t* kCategoryText = L"{860BB310-5D01-11D0-BD3B-00A0C911CE86}";

std::wstring ClassKey() { return std::wstring(L"Software\\Classes\\CLSID\\") + kClsidText; }

// A null name writes the key's default value. Missing parent keys are created and an existing
// value is overwritten, so installing twice works.
bool SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // REG_SZ sizes are in bytes and include the terminator: "Both" is (4 + 1) * 2 = 10.
  const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool SetDword(HKEY root, const std::wstring& path, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// The result doubles as the exit code: 2 for a failed step, while 1 means wrong usage.
int Fail(const char* what, long code) {
  std::fprintf(stderr, "test camera setup: %s failed (0x%08lX)\n", what, static_cast<unsigned long>(code));
  return 2;
}

// The caller owns the returned reference and must release it; null means the mapper could not be
// created.
IFilterMapper2* Mapper() {
  IFilterMapper2* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              reinterpret_cast<void**>(&mapper))))
    return nullptr;
  return mapper;
}

int Install(int width, int height, int rate) {
  wchar_t exe[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring dll = exe;
  // Keeps the path through its last separator. With none, npos + 1 wraps to 0 and the bare DLL
  // name is left.
  dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"belumira_test_camera.dll";
  // Checked before the first write, so a missing DLL leaves the registry untouched.
  if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES) return Fail("finding belumira_test_camera.dll", 0);

  if (!SetString(HKEY_LOCAL_MACHINE, ClassKey(), nullptr, kFriendlyName) ||
      !SetString(HKEY_LOCAL_MACHINE, ClassKey() + L"\\InprocServer32", nullptr, dll) ||
      !SetString(HKEY_LOCAL_MACHINE, ClassKey() + L"\\InprocServer32", L"ThreadingModel", L"Both"))
    return Fail("writing the server keys", static_cast<long>(GetLastError()));
  if (!SetDword(HKEY_LOCAL_MACHINE, kSettingsKey, L"Width", static_cast<DWORD>(width)) ||
      !SetDword(HKEY_LOCAL_MACHINE, kSettingsKey, L"Height", static_cast<DWORD>(height)) ||
      !SetDword(HKEY_LOCAL_MACHINE, kSettingsKey, L"Rate", static_cast<DWORD>(rate)))
    return Fail("writing the settings", static_cast<long>(GetLastError()));

  IFilterMapper2* mapper = Mapper();
  if (mapper == nullptr) return Fail("CoCreateInstance(CLSID_FilterMapper2)", 0);
  // The filter points to the pin and the pin to this type, so all three must outlive the
  // registration loop.
  REGPINTYPES type = {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
  REGFILTERPINS2 pin{};
  pin.dwFlags = REG_PINFLAG_B_OUTPUT;
  pin.cInstances = 1;
  pin.nMediaTypes = 1;
  pin.lpMediaType = &type;
  pin.clsPinCategory = &PIN_CATEGORY_CAPTURE;
  REGFILTER2 filter{};
  // Version 2 tells the mapper to read the pins as REGFILTERPINS2.
  filter.dwVersion = 2;
  // Keeps automatic graph building from choosing this filter; it has to be asked for.
  filter.dwMerit = MERIT_DO_NOT_USE;
  filter.cPins2 = 1;
  filter.rgPins2 = &pin;
  for (const wchar_t* instance : kInstances) {
    const HRESULT hr =
        mapper->RegisterFilter(kClsid, kFriendlyName, nullptr, &CLSID_VideoInputDeviceCategory, instance, &filter);
    if (FAILED(hr)) {
      // Entries from earlier passes stay registered; uninstall removes them.
      mapper->Release();
      return Fail("IFilterMapper2::RegisterFilter", hr);
    }
  }
  mapper->Release();
  // The third entry loses its friendly name.
  const std::wstring nameless =
      std::wstring(L"Software\\Classes\\CLSID\\") + kCategoryText + L"\\Instance\\" + kInstances[2];
  HKEY key = nullptr;
  // This key exists only once the loop above has registered the third instance.
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, nameless.c_str(), 0, KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) return Fail("opening the nameless entry", rc);
  rc = RegDeleteValueW(key, L"FriendlyName");
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Fail("removing the nameless entry's name", rc);
  std::printf("test camera installed: %dx%d at %d frames per second, 3 entries (2 named)\n", width, height, rate);
  return 0;
}

// Results are ignored, so it also clears a partial install and succeeds when nothing is there.
int Uninstall() {
  if (IFilterMapper2* mapper = Mapper()) {
    for (const wchar_t* instance : kInstances)
      mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, instance, kClsid);
    mapper->Release();
  }
  // Takes the InprocServer32 subkey along with the class key.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKey().c_str());
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettingsKey);
  std::printf("test camera removed\n");
  return 0;
}

}  // namespace
}  // namespace belumira::testcamera

int wmain(int argc, wchar_t** argv) {
  using belumira::testcamera::Fail;
  if (argc < 2) {
    std::fprintf(stderr, "usage: belumira_test_camera_setup install [WxH [RATE]] | uninstall\n");
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("CoInitializeEx", 0);
  // Stays 1 when the command is unknown.
  int rc = 1;
  if (std::wcscmp(argv[1], L"install") == 0) {
    int width = 320, height = 240, rate = 30;
    // Both numbers must convert: "640x480" gives 2, "640x" gives 1 and is refused.
    if (argc > 2 && std::swscanf(argv[2], L"%dx%d", &width, &height) != 2) return Fail("reading WxH", 0);
    // Text that is not a number becomes 0, which the range check below refuses.
    if (argc > 3) rate = _wtoi(argv[3]);
    if (width < 2 || height < 2 || width > 4096 || height > 4096 || rate < 1 || rate > 240)
      return Fail("checking the size and rate", 0);
    rc = belumira::testcamera::Install(width, height, rate);
  } else if (std::wcscmp(argv[1], L"uninstall") == 0) {
    rc = belumira::testcamera::Uninstall();
  } else {
    std::fprintf(stderr, "unknown command\n");
  }
  CoUninitialize();
  return rc;
}
