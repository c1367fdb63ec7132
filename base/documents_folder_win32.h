#pragma once
#include <string>

namespace belumira {

// "<documents>\VirtualDJ\Plugins\VideoEffect\Belumira": the folder of the log
// and of the template files. Empty when the documents folder is unknown.
std::wstring BelumiraFolderPath();

}  // namespace belumira
