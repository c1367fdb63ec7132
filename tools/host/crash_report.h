#pragma once
// A crash in the plug-in (or anywhere in the harness) ends the harness at
// once with exit code 4 and a line naming the scenario command it happened
// in. Without it Wine starts its debugger, which may wait for a user.
#include <string>

namespace belumira {

// `currentLine` is read when a crash happens; it must outlive the harness run.
void InstallCrashReport(const std::string* currentLine);

}  // namespace belumira
