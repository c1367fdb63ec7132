/*
 * Lists folders and reads whole files through Win32 calls, and bundles that service with the
 * decoder and error box into one LayerPlatform. Failures come back as false, and guard objects
 * close the handles on every return path.
 */
#include <windows.h>

#include "base/win_handle.h"
#include "layers/layer_platform_win32.h"

namespace belumira {

namespace {

// Both character types are 16 bits wide on Windows, so only the pointer type changes. The result
// is valid only while `s` lives unchanged.
const wchar_t* Wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// A find handle is closed with FindClose, not CloseHandle.
class FindGuard {
 public:
  explicit FindGuard(HANDLE h) : m_h(h) {}
  FindGuard(const FindGuard&) = delete;
  FindGuard& operator=(const FindGuard&) = delete;
  ~FindGuard() {
    if (m_h != INVALID_HANDLE_VALUE) FindClose(m_h);
  }
  HANDLE Get() const { return m_h; }

 private:
  HANDLE m_h;
};

class Win32PictureFiles final : public PictureFiles {
 public:
  bool Exists(const std::u16string& path) override { return GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES; }

  bool List(const std::u16string& pattern, std::vector<FolderEntry>& out) override {
    // FindFirstFileW already fills in the first entry, so the loop stores before it asks for the
    // next. Entries are not filtered: "." and ".." come through when the pattern matches them.
    WIN32_FIND_DATAW data{};
    FindGuard find(FindFirstFileW(Wide(pattern), &data));
    if (find.Get() == INVALID_HANDLE_VALUE) return false;
    // Cleared only once the listing has started, so a false return leaves the caller's list as it
    // was.
    out.clear();
    do {
      out.push_back(
          FolderEntry{data.dwFileAttributes, std::u16string(reinterpret_cast<const char16_t*>(data.cFileName))});
    } while (FindNextFileW(find.Get(), &data));
    return true;
  }

  bool Read(const std::u16string& path, std::vector<std::uint8_t>& out, std::size_t maxBytes) override {
    WinHandle file(CreateFileW(Wide(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) return false;
    LARGE_INTEGER size{};
    // Checked before the resize, so a file above maxBytes costs no allocation. An empty file
    // counts as unreadable.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart <= 0 ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes)
      return false;
    out.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < out.size()) {
      DWORD got = 0;
      // At most 1 MiB per call, so the cast to DWORD cannot truncate; a 2.5 MiB file takes at
      // least three reads.
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 20));
      // Zero bytes read means the file ended before the size measured above. Failing here keeps
      // the loop from running forever; `out` may then hold a partly filled buffer.
      if (!ReadFile(file.Get(), out.data() + done, want, &got, nullptr) || got == 0) return false;
      done += got;
    }
    return true;
  }
};

}  // namespace

std::shared_ptr<PictureFiles> MakeWin32PictureFiles() { return std::make_shared<Win32PictureFiles>(); }

LayerPlatform MakeWin32LayerPlatform() {
  LayerPlatform platform{MakeWin32PictureFiles(), MakeGdiplusPictureDecoder(), MakeWin32ErrorBox(), nullptr};
  platform.pinCode = [] {
    // The module that holds this function (the DLL) stays loaded until the
    // process ends, whatever FreeLibrary the host calls.
    HMODULE self = nullptr;
    // With FROM_ADDRESS the name parameter is taken as an address inside the module, hence the
    // cast of a function pointer to LPCWSTR.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&MakeWin32LayerPlatform), &self);
  };
  return platform;
}

}  // namespace belumira
