/*
 * Walks the headers of a loaded module, from DOS header to PE header to export directory, and
 * copies the names into strings that stay valid after the module is unloaded.
 */
#include "tools/host/pe_exports.h"

#include "tools/host/host_error.h"

namespace belumira {

ModuleExports ReadModuleExports(HMODULE module) {
  // A loaded image is mapped section by section, so RVAs are offsets from
  // the module base.
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) throw HostError("no DOS header");
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) throw HostError("no PE header");
  ModuleExports result;
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  // A module without exports is no error: it gives no names and a count of 0.
  if (dir.VirtualAddress == 0 || dir.Size == 0) return result;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  result.functionCount = exports->NumberOfFunctions;
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  // The name table holds RVAs. With 5 functions of which 3 are named, names has 3 entries and
  // functionCount is 5.
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    result.names.emplace_back(reinterpret_cast<const char*>(base + names[i]));
  return result;
}

}  // namespace belumira
