#pragma once
// The export names of a loaded module, read from its PE export directory.
#include <windows.h>

#include <string>
#include <vector>

namespace belumira {

struct ModuleExports {
  std::vector<std::string> names;
  unsigned long functionCount = 0;  // named and ordinal-only
};

// Throws HostError when the headers are not those of a PE image.
ModuleExports ReadModuleExports(HMODULE module);

}  // namespace belumira
