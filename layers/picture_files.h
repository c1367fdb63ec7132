#pragma once
// Folder listing and file reading for the image layer, behind an interface so
// the rotator and the loader run against a fake folder natively.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace belumira {

struct FolderEntry {
  std::uint32_t attributes = 0;  // WIN32_FIND_DATAW's attribute word
  std::u16string name;           // the name alone, without the folder
};

class PictureFiles {
 public:
  virtual ~PictureFiles() = default;
  // GetFileAttributesW succeeds.
  virtual bool Exists(const std::u16string& path) = 0;
  // FindFirstFileW/FindNextFileW over `pattern`, in the order the system
  // returns the entries; false when the listing cannot be started.
  virtual bool List(const std::u16string& pattern, std::vector<FolderEntry>& out) = 0;
  // The whole file; false when it cannot be read or is larger than maxBytes.
  virtual bool Read(const std::u16string& path, std::vector<std::uint8_t>& out, std::size_t maxBytes) = 0;
};

}  // namespace belumira
